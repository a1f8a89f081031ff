/* A memory-heavy neighbour for the benchmark's "under load" run: streams
 * reads and writes over a buffer far larger than any cache, for the given
 * number of seconds, then exits (so it cannot outlive the run).
 *
 * usage: memory_load SECONDS [MIB]   (default 512 MiB) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s SECONDS [MIB]\n", argv[0]);
        return 2;
    }
    const double seconds = atof(argv[1]);
    const size_t mib = argc > 2 ? (size_t)atol(argv[2]) : 512;
    const size_t count = mib * 1024 * 1024 / sizeof(long);
    long* buffer = malloc(count * sizeof(long));
    if (!buffer) return 1;
    memset(buffer, 1, count * sizeof(long));
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    long sum = 0;
    for (;;) {
        for (size_t i = 0; i < count; i += 8) { /* one cache line at a time */
            sum += buffer[i];
            buffer[i] = sum;
        }
        clock_gettime(CLOCK_MONOTONIC, &now);
        if ((double)(now.tv_sec - start.tv_sec) + 1e-9 * (double)(now.tv_nsec - start.tv_nsec) >
            seconds) {
            break;
        }
    }
    free(buffer);
    return sum == 42; /* keeps the loop's work observable */
}
