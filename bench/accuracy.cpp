// Accuracy of the bin evaluation and of FFTW's r2c transform, against a
// reference DFT in binary128 (__float128), on random real signals.
//
// The reference is a radix-2 FFT carried out entirely in binary128, its
// twiddle factors taken from sinq/cosq of the exact index (k*n mod N is an
// integer, so no angle is accumulated); its own error is near 1e-32 of the
// spectrum's RMS, far below anything measured here. The script checks it
// against direct binary128 sums at a few bins of the shorter signals.
// The module's values come from the core library itself (evalBinsReal).
//
// Output: tab-separated lines, read by accuracy_report.py:
//   check   N  worst relative difference of the FFT to direct sums
//   error   N  signal  region  bin-index  error/RMS        (dftpick)
//   fft     N  signal  worst error/RMS over all bins  RMS of error/RMS
//   far     N  k  m  error/RMS of bin 1+k+m*N against X(k)
//   huge    N  scale  index  dftpick (re im)  fft (re im)
//
// usage: accuracy MAX_LOG2_N      (N = 2^8, 2^10, ... 2^MAX_LOG2_N)
#include <fftw3.h>
#include <quadmath.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/dftpick.h"

namespace {

using quad = __float128;

struct Cq {
    quad re, im;
};

inline Cq operator+(Cq a, Cq b) { return {a.re + b.re, a.im + b.im}; }
inline Cq operator-(Cq a, Cq b) { return {a.re - b.re, a.im - b.im}; }
inline Cq operator*(Cq a, Cq b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline Cq conj(Cq a) { return {a.re, -a.im}; }
inline quad abs2(Cq a) { return a.re * a.re + a.im * a.im; }

const quad kTwoPi = 2 * M_PIq;

// e^(-2 pi i j / n) for 0 <= j < n/2, n a power of two >= 8: sinq and
// cosq of the exact angle in the first octant, the rest by symmetry.
std::vector<Cq> twiddles(std::size_t n) {
    std::vector<Cq> w(n / 2);
    for (std::size_t j = 0; j < n / 2; ++j) {
        quad c, s;
        if (j <= n / 8) {
            const quad a = kTwoPi * (quad)j / (quad)n;
            c = cosq(a);
            s = sinq(a);
        } else if (j <= n / 4) {  // pi/2 - a, from an angle a <= pi/4
            c = -w[n / 4 - j].im;
            s = w[n / 4 - j].re;
        } else {  // pi - a, from an angle a < pi/2
            c = -w[n / 2 - j].re;
            s = -w[n / 2 - j].im;
        }
        w[j] = {c, -s};
    }
    return w;
}

// In-place forward FFT of a (length m, a power of two) with the table of
// an n-point transform, n a multiple of m.
void fftQuad(std::vector<Cq>& a, const std::vector<Cq>& w, std::size_t n) {
    const std::size_t m = a.size();
    for (std::size_t i = 1, j = 0; i < m; ++i) {
        std::size_t bit = m >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j |= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= m; len <<= 1) {
        const std::size_t half = len / 2, stride = n / len;
        for (std::size_t i = 0; i < m; i += len) {
            for (std::size_t j = 0; j < half; ++j) {
                const Cq u = a[i + j];
                const Cq v = a[i + j + half] * w[j * stride];
                a[i + j] = u + v;
                a[i + j + half] = u - v;
            }
        }
    }
}

// X(0..n/2) of the real signal x (n = x.size()), through one complex FFT
// of n/2 points; w is the table of an nTable-point transform.
std::vector<Cq> referenceDft(const std::vector<double>& x, const std::vector<Cq>& w,
                             std::size_t nTable) {
    const std::size_t n = x.size(), m = n / 2;
    std::vector<Cq> z(m);
    for (std::size_t j = 0; j < m; ++j) z[j] = {(quad)x[2 * j], (quad)x[2 * j + 1]};
    fftQuad(z, w, nTable);
    std::vector<Cq> out(m + 1);
    const Cq halfQ{0.5Q, 0}, minusHalfI{0, -0.5Q};
    for (std::size_t k = 0; k <= m; ++k) {
        const Cq zk = z[k % m], zc = conj(z[(m - k) % m]);
        const Cq even = (zk + zc) * halfQ, odd = (zk - zc) * minusHalfI;
        const Cq tw = (k == m) ? Cq{-1, 0} : w[k * (nTable / n)];
        out[k] = even + tw * odd;
    }
    return out;
}

// X(k) for any k, from the half spectrum of a real signal.
Cq spectrumAt(const std::vector<Cq>& half, std::size_t n, std::size_t k) {
    k %= n;
    return (k <= n / 2) ? half[k] : conj(half[n - k]);
}

// X(k) by the direct sum, every twiddle from sinq/cosq of its exact index.
Cq directDft(const std::vector<double>& x, std::size_t k) {
    const std::size_t n = x.size();
    Cq sum{0, 0};
    for (std::size_t j = 0; j < n; ++j) {
        const quad a = kTwoPi * (quad)((k * j) % n) / (quad)n;
        sum.re += (quad)x[j] * cosq(a);
        sum.im -= (quad)x[j] * sinq(a);
    }
    return sum;
}

std::vector<double> randomSignal(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<double> x(n);
    for (double& v : x) v = (double)(rng() >> 11) * 0x1p-52 - 1.0;  // [-1, 1)
    return x;
}

// |y - ref| / rms
double relError(double yr, double yi, Cq ref, quad rms) {
    const Cq d{(quad)yr - ref.re, (quad)yi - ref.im};
    return (double)(sqrtq(abs2(d)) / rms);
}

// The module's values at whole-number frequency indices (bins k + 1).
void dftpickAt(const std::vector<double>& x, const std::vector<double>& bins,
               std::vector<double>& yr, std::vector<double>& yi) {
    yr.assign(bins.size(), 0.0);
    yi.assign(bins.size(), 0.0);
    dftpick::evalBinsReal(x.data(), x.size(), dftpick::binStep(x.size()), bins.data(),
                          bins.size(), yr.data(), yi.data());
}

struct Fftw {
    double* in;
    fftw_complex* out;
    fftw_plan plan;
    explicit Fftw(std::size_t n) {
        in = fftw_alloc_real(n);
        out = fftw_alloc_complex(n / 2 + 1);
        plan = fftw_plan_dft_r2c_1d((int)n, in, out, FFTW_ESTIMATE);
    }
    ~Fftw() {
        fftw_destroy_plan(plan);
        fftw_free(in);
        fftw_free(out);
    }
    void run(const std::vector<double>& x) {
        for (std::size_t j = 0; j < x.size(); ++j) in[j] = x[j];
        fftw_execute(plan);
    }
};

constexpr int kSignals = 3;
constexpr int kRandomBins = 16;

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char line[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    return line;
}

// Every figure of signal s of length n = 2^log2n, as output lines.
std::string measure(int log2n, int s, const std::vector<Cq>& w, std::size_t nTable, Fftw& fftw) {
    const std::size_t n = std::size_t{1} << log2n;
    std::string out;
    const std::vector<double> x = randomSignal(n, 100 * log2n + s);
    const std::vector<Cq> ref = referenceDft(x, w, nTable);
    quad energy = 0;
    for (double v : x) energy += (quad)v * (quad)v;
    const quad rms = sqrtq(energy);  // RMS of the spectrum, by Parseval

    // The reference itself, against direct sums.
    if (s == 0 && log2n <= 16) {
        double worst = 0;
        for (std::size_t k : {std::size_t{0}, std::size_t{1}, n / 2 - 1, n / 2, n / 3 + 7}) {
            const Cq e = spectrumAt(ref, n, k) - directDft(x, k);
            worst = std::fmax(worst, (double)(sqrtq(abs2(e)) / rms));
        }
        out += format("check\t%zu\t%.3e\n", n, worst);
    }

    // dftpick, by region: whole-number bins next to frequency 0 (from both
    // sides), next to N/2, and drawn at random.
    struct Region {
        const char* name;
        std::vector<std::size_t> k;
    };
    std::vector<Region> regions = {
        {"zero", {0, 1, 2, 3, n - 3, n - 2, n - 1}},
        {"half", {n / 2 - 3, n / 2 - 2, n / 2 - 1, n / 2, n / 2 + 1, n / 2 + 2, n / 2 + 3}},
        {"random", {}}};
    std::mt19937_64 pick(1000 + 10 * log2n + s);
    for (int i = 0; i < kRandomBins; ++i) regions[2].k.push_back(pick() % n);
    for (const Region& r : regions) {
        std::vector<double> bins, yr, yi;
        for (std::size_t k : r.k) bins.push_back(1.0 + (double)k);
        dftpickAt(x, bins, yr, yi);
        for (std::size_t i = 0; i < r.k.size(); ++i) {
            out += format("error\t%zu\t%d\t%s\t%zu\t%.3e\n", n, s, r.name, r.k[i],
                          relError(yr[i], yi[i], spectrumAt(ref, n, r.k[i]), rms));
        }
    }

    // FFTW, every bin (the upper half are the conjugates of these): the
    // worst bin, and the RMS of the errors over the N bins.
    fftw.run(x);
    double worst = 0;
    quad sum2 = 0;
    for (std::size_t k = 0; k <= n / 2; ++k) {
        const double e = relError(fftw.out[k][0], fftw.out[k][1], ref[k], rms);
        worst = std::fmax(worst, e);
        sum2 += (quad)e * (quad)e * ((k == 0 || k == n / 2) ? 1 : 2);
    }
    out += format("fft\t%zu\t%d\t%.3e\t%.3e\n", n, s, worst, (double)sqrtq(sum2 / (quad)n));

    // Bin numbers far beyond N are used as given.
    if (s == 0 && log2n == 12) {
        const std::size_t k = 1234;
        for (double m : {0.0, 1.0, 0x1p10, 0x1p20, 0x1p30, 0x1p40}) {
            std::vector<double> yr, yi;
            dftpickAt(x, {1.0 + (double)k + m * (double)n}, yr, yi);
            out += format("far\t%zu\t%zu\t%.0f\t%.3e\n", n, k, m,
                          relError(yr[0], yi[0], ref[k], rms));
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int maxLog2 = argc > 1 ? std::atoi(argv[1]) : 24;
    if (maxLog2 < 12 || maxLog2 > 26) {
        std::fprintf(stderr, "usage: accuracy MAX_LOG2_N (12..26)\n");
        return 2;
    }
    const std::size_t nTable = std::size_t{1} << maxLog2;
    const std::vector<Cq> w = twiddles(nTable);

    // The signals of one length side by side, one thread each (FFTW plans
    // are made here, one at a time; executing them is thread-safe).
    for (int log2n = 8; log2n <= maxLog2; log2n += 2) {
        std::vector<std::unique_ptr<Fftw>> plans;
        for (int s = 0; s < kSignals; ++s) plans.push_back(std::make_unique<Fftw>(std::size_t{1} << log2n));
        std::vector<std::string> lines(kSignals);
        std::vector<std::thread> threads;
        for (int s = 0; s < kSignals; ++s) {
            threads.emplace_back([&, s] { lines[s] = measure(log2n, s, w, nTable, *plans[s]); });
        }
        for (std::thread& t : threads) t.join();
        for (const std::string& l : lines) std::fputs(l.c_str(), stdout);
        std::fflush(stdout);
    }

    // Large samples: the recursion's state near frequency 0 grows to about
    // N^2 * max|x|, beyond the double range while the transform is not.
    {
        const std::size_t n = std::size_t{1} << 20;
        const double scale = 1e297;
        std::vector<double> x = randomSignal(n, 7);
        for (double& v : x) v = (v + 1.0) * 0.5 * scale;  // [0, scale)
        const std::size_t ks[] = {0, n / 3};
        std::vector<double> yr, yi;
        dftpickAt(x, {1.0 + ks[0], 1.0 + ks[1]}, yr, yi);
        Fftw fftw(n);
        fftw.run(x);
        for (int i = 0; i < 2; ++i) {
            std::printf("huge\t%zu\t%.0e\t%zu\t%.4g\t%.4g\t%.4g\t%.4g\n", n, scale, ks[i], yr[i],
                        yi[i], fftw.out[ks[i]][0], fftw.out[ks[i]][1]);
        }
    }
    return 0;
}
