// dftpick-run: calls the built module on the stand-in host from the command
// line and prints the result as a host would, or bit for bit with --hex.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host.h"
#include "loader.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

const char kUsage[] =
    "usage: dftpick-run [--hex] [--interleaved | --module PATH] [--dim D] [--threads T] X BINS\n"
    "  Calls y = dftpick(X, BINS) on the stand-in host and prints y.\n"
    "  X, BINS  a matrix literal: [1 2+1i 3 4-1i], elements separated by spaces\n"
    "           or commas, rows by ';' or a newline; [] is empty. Elements look\n"
    "           like 2, -1.5e3, 2+1i, 3-2j, 4i, Inf, -Inf, NaN, Inf+1i (no spaces\n"
    "           inside one element). An element written with an imaginary part,\n"
    "           even 0i, makes the whole matrix complex.\n"
    "           Or @FILE: the same elements separated by white space, one row\n"
    "           per line, from a regular file of at most 64 MiB; @- reads them\n"
    "           from standard input (for X or BINS, not both; at most 64 MiB,\n"
    "           also from a pipe).\n"
    "           Anything else is an error naming its line and column.\n"
    "  --hex    one line per element of y: its real and imaginary parts as C99\n"
    "           hex floats (as glibc's %a; inf, -inf, nan, -nan, and a NaN with\n"
    "           a payload as nan(0x...), its fraction bits), nothing else\n"
    "           on stdout; the size line goes to stderr.\n"
    "  --module the module to load (default: the split-storage one this build\n"
    "           made); a bare file name is one in the current folder. The host\n"
    "           hands it arrays in the storage it was built for: interleaved\n"
    "           (re, im) pairs when it exports __mx_has_interleaved_complex__,\n"
    "           split otherwise.\n"
    "  --interleaved  the interleaved-storage module this build made.\n"
    "  --dim D  a third input D (a matrix literal as X's: 2, [] ...), and\n"
    "  --threads T  the inputs 'threads', T after it, for a module that takes\n"
    "           them (dftpickcols); dftpick ignores them.\n"
    "  Exit status: 0 done; 1 the module rejected the call (its error id and\n"
    "  message are on stderr); 2 bad usage, input or module.\n";

struct Matrix {
    std::size_t rows = 0;
    std::size_t cols = 0;
    bool complex = false;
    std::vector<double> re;  // column-major, as the host stores it
    std::vector<double> im;
};

struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The most a file or standard input may hold: the tool keeps the text and
// then the values, a few times its size in memory at most.
constexpr std::size_t kMaxInputBytes = std::size_t{64} << 20;

bool isUnit(char c) { return c == 'i' || c == 'j'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the unsigned real number at s[0, n) in the literal syntax:
// 12, 1.5, .5, 2., 1e-3, 2.5E+10, Inf, NaN (also inf, nan); 0 if none.
// Narrower than strtod, which also takes hex floats, "infinity" and
// "nan(...)".
std::size_t scanNumber(const char* s, std::size_t n) {
    for (const char* word : {"Inf", "inf", "NaN", "nan"}) {
        if (n >= 3 && std::strncmp(s, word, 3) == 0) return 3;
    }
    std::size_t p = 0;
    std::size_t digits = 0;
    while (p < n && isDigit(s[p])) ++p, ++digits;
    if (p < n && s[p] == '.') {
        ++p;
        while (p < n && isDigit(s[p])) ++p, ++digits;
    }
    if (digits == 0) return 0;
    if (p < n && (s[p] == 'e' || s[p] == 'E')) {
        std::size_t q = p + 1;
        if (q < n && (s[q] == '+' || s[q] == '-')) ++q;
        if (q == n || !isDigit(s[q])) return p;  // the caller finds the 'e' left over
        while (q < n && isDigit(s[q])) ++q;
        p = q;
    }
    return p;
}

// The value of a number scanNumber accepted, with its sign.
double numberValue(const std::string& token, std::size_t from, std::size_t to) {
    return std::strtod(token.substr(from, to - from).c_str(), nullptr);
}

// One element: a real number, an imaginary one (4i, -i) or both (2+1i).
// Returns false if the token is not one.
bool parseElement(const std::string& token, double* re, double* im, bool* imaginary) {
    const char* t = token.c_str();
    const std::size_t n = token.size();
    *re = 0.0;
    *im = 0.0;
    *imaginary = false;
    std::size_t p = 0;
    if (t[p] == '+' || t[p] == '-') ++p;
    if (p + 1 == n && isUnit(t[p])) {  // i, -i
        *im = t[0] == '-' ? -1.0 : 1.0;
        *imaginary = true;
        return true;
    }
    const std::size_t first = scanNumber(t + p, n - p);
    if (first == 0) return false;
    const double value = numberValue(token, 0, p + first);
    p += first;
    if (p == n) {
        *re = value;
        return true;
    }
    *imaginary = true;
    if (p + 1 == n && isUnit(t[p])) {  // 4i
        *im = value;
        return true;
    }
    if (t[p] != '+' && t[p] != '-') return false;
    *re = value;
    const std::size_t signAt = p++;
    if (p + 1 == n && isUnit(t[p])) {  // 2+i
        *im = t[signAt] == '-' ? -1.0 : 1.0;
        return true;
    }
    const std::size_t second = scanNumber(t + p, n - p);
    if (second == 0 || p + second + 1 != n || !isUnit(t[p + second])) return false;
    *im = numberValue(token, signAt, p + second);
    return true;
}

// Rows separated by ';' or newlines, elements by white space or commas.
// Empty rows are skipped, as the host does. source names the text in
// messages, which give the line and column (from 1, in bytes) of the fault.
// One pass that keeps only the values: a few times the text's size.
Matrix parseRows(const std::string& text, const std::string& source) {
    std::size_t line = 1;
    std::size_t lineStart = 0;
    const auto fail = [&](std::size_t at, const std::string& what) {
        return InputError(source + ", line " + std::to_string(line) + ", column " +
                          std::to_string(at - lineStart + 1) + ": " + what);
    };
    std::vector<double> re, im;  // row by row; im empty while all are real
    bool complex = false;
    std::size_t rows = 0, cols = 0, inRow = 0;
    bool afterElement = false;  // an element since the last comma in this row
    const auto endRow = [&](std::size_t at) {
        if (inRow != 0) {
            if (rows != 0 && inRow != cols) {
                throw fail(at, "rows of unequal length: row 1 has " + std::to_string(cols) +
                                   " elements, row " + std::to_string(rows + 1) + " has " +
                                   std::to_string(inRow));
            }
            cols = inRow;
            ++rows;
        }
        inRow = 0;
        afterElement = false;
    };
    const auto separates = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';' ||
               c == '\0';
    };
    std::string token;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\0') throw fail(i, "NUL byte");
        if (c == '\n' || c == ';') {
            endRow(i);
            ++i;
            if (c == '\n') {
                ++line;
                lineStart = i;
            }
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == ',') {
            if (!afterElement) throw fail(i, "empty element");
            afterElement = false;
            ++i;
        } else {
            std::size_t end = i;
            while (end < text.size() && !separates(text[end])) ++end;
            token.assign(text, i, end - i);
            double r = 0.0, m = 0.0;
            bool imaginary = false;
            if (!parseElement(token, &r, &m, &imaginary)) {
                throw fail(i, "not a number: '" + token + "'");
            }
            if (imaginary && !complex) {
                complex = true;
                im.assign(re.size(), 0.0);
            }
            re.push_back(r);
            if (complex) im.push_back(m);
            ++inRow;
            afterElement = true;
            i = end;
        }
    }
    endRow(text.size());

    // Column-major, as the host stores it.
    Matrix m;
    m.rows = rows;
    m.cols = cols;
    m.complex = complex;
    if (rows > 1 && cols > 1) {
        for (std::vector<double>* part : {&re, &im}) {
            if (part->empty()) continue;
            std::vector<double> byColumn(part->size());
            for (std::size_t r = 0; r < rows; ++r) {
                for (std::size_t c = 0; c < cols; ++c) byColumn[c * rows + r] = (*part)[r * cols + c];
            }
            part->swap(byColumn);
        }
    }
    m.re.swap(re);
    m.im.swap(im);
    return m;
}

// All of a regular file, or of standard input for "-", up to
// kMaxInputBytes. Anything else (a directory, a device, a FIFO, which
// may never end or never be written) is refused without reading: such
// contents can still come through standard input.
std::string readInput(const std::string& path) {
    const bool fromStdin = path == "-";
    const std::string name = fromStdin ? "standard input" : path;
    const auto fail = [&name](const std::string& what) { return InputError(name + ": " + what); };
    int flags = O_RDONLY;
#if defined(O_BINARY)
    flags |= O_BINARY;
#endif
#if defined(O_NONBLOCK)
    flags |= O_NONBLOCK;  // opening a FIFO with no writer would wait for one
#endif
#if defined(O_CLOEXEC)
    flags |= O_CLOEXEC;
#endif
#if defined(_WIN32)
    // Windows does not open a directory as a file at all.
    struct stat before {};
    if (!fromStdin && ::stat(path.c_str(), &before) == 0 && S_ISDIR(before.st_mode)) {
        throw fail("is a directory");
    }
#endif
    const int fd = fromStdin ? 0 : ::open(path.c_str(), flags);
    if (fd < 0) throw fail(std::string("cannot read: ") + std::strerror(errno));
#if defined(_WIN32)
    if (fromStdin) _setmode(0, _O_BINARY);
#endif
    struct Closer {
        int fd;
        ~Closer() {
            if (fd > 0) ::close(fd);
        }
    } closer{fromStdin ? -1 : fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw fail(std::string("cannot read: ") + std::strerror(errno));
    if (!fromStdin) {
        if (S_ISDIR(info.st_mode)) throw fail("is a directory");
        if (!S_ISREG(info.st_mode)) {
            throw fail("not a regular file (a device, FIFO or socket); give its contents on "
                       "standard input with @-");
        }
        if (static_cast<unsigned long long>(info.st_size) > kMaxInputBytes) {
            throw fail("larger than the limit of 64 MiB");
        }
#if defined(O_NONBLOCK) && defined(F_SETFL)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
#endif
    }
    std::string text;
    if (S_ISREG(info.st_mode)) text.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const auto got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            throw fail(std::string("cannot read: ") + std::strerror(errno));
        }
        if (text.size() + static_cast<std::size_t>(got) > kMaxInputBytes) {
            throw fail("more than the limit of 64 MiB");
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// name: the operand's name in messages (X, BINS).
Matrix parseArgument(const std::string& arg, const std::string& name) {
    if (!arg.empty() && arg[0] == '@') {
        const std::string path = arg.substr(1);
        return parseRows(readInput(path), path == "-" ? "standard input" : path);
    }
    std::size_t first = arg.find_first_not_of(" \t\n");
    if (first == std::string::npos) throw InputError("empty argument (write [] for empty)");
    // A fault at arg[at], by line and column (from 1, in bytes) as parseRows gives them.
    const auto fail = [&arg, &name](std::size_t at, const std::string& what) {
        const std::size_t lineEnd = at == 0 ? std::string::npos : arg.rfind('\n', at - 1);
        const std::size_t lineStart = lineEnd == std::string::npos ? 0 : lineEnd + 1;
        std::size_t line = 1;
        for (std::size_t i = 0; i < lineStart; ++i) line += arg[i] == '\n' ? 1 : 0;
        return InputError(name + ", line " + std::to_string(line) + ", column " +
                          std::to_string(at - lineStart + 1) + ": " + what);
    };
    // At most one pair of brackets, around the whole matrix. They become
    // blanks, so positions in messages are the argument's own.
    std::string body = arg;
    bool open = false;
    bool closed = false;
    for (std::size_t i = first; i < body.size(); ++i) {
        const char c = body[i];
        if (c == ']' && !(open && !closed)) throw fail(i, "']' without a matching '['");
        if (closed) {
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                throw fail(i, "text after the closing ']'");
            }
        } else if (c == '[') {
            if (open || i != first) throw fail(i, "nested brackets are not supported");
            open = true;
            body[i] = ' ';
        } else if (c == ']') {
            closed = true;
            body[i] = ' ';
        }
    }
    if (open && !closed) throw InputError("missing ']' in " + arg);
    return parseRows(body, name);
}

// A double as a C99 hex float, spelled as glibc's %a spells it on every
// platform (C libraries differ in subnormals and in NaN, which printf may
// write as "nan", "-nan(ind)" or without its sign): 0x1.8p+1, -0x0p+0,
// 0x0.0000000000001p-1022, inf, -inf, and nan or -nan from the sign bit; a
// NaN with a payload besides the quiet bit also shows its fraction bits,
// as nan(0x8000000000005).
std::string hexDouble(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    std::string text = negative ? "-" : "";
    if (biased == 0x7ff && fraction == 0) return text + "inf";
    if (biased == 0x7ff) {
        if (fraction == std::uint64_t{1} << 51) return text + "nan";
        char buf[32];
        std::snprintf(buf, sizeof buf, "nan(0x%llx)", static_cast<unsigned long long>(fraction));
        return text + buf;
    }
    if (biased == 0 && fraction == 0) return text + "0x0p+0";
    text += biased == 0 ? "0x0" : "0x1";
    if (fraction != 0) {
        int digits = 13;
        while ((fraction & 0xf) == 0) {
            fraction >>= 4;
            --digits;
        }
        char buf[16];
        std::snprintf(buf, sizeof buf, ".%0*llx", digits, static_cast<unsigned long long>(fraction));
        text += buf;
    }
    const int exponent = biased == 0 ? -1022 : biased - 1023;
    return text + (exponent < 0 ? "p-" : "p+") + std::to_string(exponent < 0 ? -exponent : exponent);
}

mxArray* toArray(const Matrix& m) {
    return m.complex ? standin::createComplex(m.rows, m.cols, m.re, m.im)
                     : standin::createDouble(m.rows, m.cols, m.re);
}

// Display rounding: every part is rounded to about ten significant digits of
// the largest finite magnitude in the array, so rounding noise in the last
// bits of a value does not show. Long double keeps the quantum representable
// across the whole double range.
struct Display {
    long double quantum = 0.0L;  // 0 when nothing finite is non-zero

    explicit Display(const mxArray* y, std::size_t count) {
        long double largest = 0.0L;
        for (std::size_t k = 0; k < count; ++k) {
            double parts[2];
            standin::elementOf(y, k, &parts[0], &parts[1]);
            for (double v : parts) {
                if (std::isfinite(v) && std::fabs(v) > largest) largest = std::fabs(v);
            }
        }
        if (largest > 0.0L) quantum = std::pow(10.0L, std::floor(std::log10(largest)) - 9.0L);
    }

    long double round(double v) const {
        if (!std::isfinite(v) || quantum == 0.0L) return v;
        return std::nearbyint(v / quantum) * quantum;
    }

    static std::string text(long double v) {
        if (std::isnan(v)) return "NaN";
        if (std::isinf(v)) return v < 0 ? "-Inf" : "Inf";
        if (v == 0.0L) return "0";  // never "-0"
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.10Lg", v);
        return buf;
    }

    std::string element(double reValue, double imValue) const {
        const long double r = round(reValue);
        const long double i = round(imValue);
        if (i == 0.0L) return text(r);
        const std::string imText = (std::isnan(i) ? "NaN" : text(std::fabs(i))) + "i";
        if (r == 0.0L) return (i < 0 ? "-" : "") + imText;
        return text(r) + (i < 0 ? " - " : " + ") + imText;
    }
};

// A module named without a folder is one in the current folder, as any
// other file the tool is given: the system's loader would search its
// library path for a bare name instead.
std::string modulePathOf(const std::string& path) {
#if defined(_WIN32)
    const bool namesFolder = path.find_first_of("/\\:") != std::string::npos;
#else
    const bool namesFolder = path.find('/') != std::string::npos;
#endif
    return namesFolder ? path : "./" + path;
}

int run(int argc, char** argv) {
    bool hex = false;
    std::string modulePath = DFTPICK_DEFAULT_MODULE;
    bool moduleChosen = false;  // --interleaved and --module are alternatives, each once
    const auto chooseModule = [&](const std::string& path) {
        if (moduleChosen) return false;
        moduleChosen = true;
        modulePath = path;
        return true;
    };
    std::vector<std::string> operands;
    std::string dimText, threadsText;  // empty: not given
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        bool chosen = true;
        if (arg == "--hex") {
            hex = true;
        } else if (arg == "--interleaved") {
            chosen = chooseModule(DFTPICK_INTERLEAVED_MODULE);
        } else if (arg == "--module" && a + 1 < argc) {
            chosen = chooseModule(argv[++a]);
        } else if (arg.rfind("--module=", 0) == 0) {
            chosen = chooseModule(arg.substr(9));
        } else if (arg == "--dim" && a + 1 < argc) {
            dimText = argv[++a];
        } else if (arg == "--threads" && a + 1 < argc) {
            threadsText = argv[++a];
        } else if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (arg.rfind("--", 0) == 0) {
            std::cerr << "dftpick-run: unknown option " << arg << "\n" << kUsage;
            return 2;
        } else {
            operands.push_back(arg);
        }
        if (!chosen) {
            std::cerr << "dftpick-run: one module only: --interleaved or --module PATH, once\n"
                      << kUsage;
            return 2;
        }
    }
    if (modulePath.empty()) {
        std::cerr << "dftpick-run: --module needs the path of a module\n" << kUsage;
        return 2;
    }
    if (operands.size() != 2) {
        std::cerr << kUsage;
        return 2;
    }
    // Reading X leaves standard input at its end, where BINS would find nothing.
    if (operands[0] == "@-" && operands[1] == "@-") {
        std::cerr << "dftpick-run: X and BINS cannot both be @-: standard input gives one of "
                     "them\n";
        return 2;
    }

    Matrix x, bins, dim, threads;
    try {
        x = parseArgument(operands[0], "X");
        bins = parseArgument(operands[1], "BINS");
        if (!dimText.empty()) dim = parseArgument(dimText, "D");
        if (!threadsText.empty()) threads = parseArgument(threadsText, "T");
    } catch (const InputError& e) {
        std::cerr << "dftpick-run: " << e.what() << "\n";
        return 2;
    }

    std::unique_ptr<standin::Module> module;
    try {
        module = std::make_unique<standin::Module>(modulePathOf(modulePath));
    } catch (const std::runtime_error& e) {
        std::cerr << "dftpick-run: " << e.what() << "\n";
        return 2;
    }
    standin::setStorage(module->storage());
    standin::ArrayPtr xArray(toArray(x));
    standin::ArrayPtr binArray(toArray(bins));
    x = Matrix{};  // the host's arrays hold the values now
    bins = Matrix{};
    if (!xArray || !binArray) {
        std::cerr << "dftpick-run: input too large\n";
        return 2;
    }
    std::vector<const mxArray*> inputs{xArray.get(), binArray.get()};
    standin::ArrayPtr dimArray, nameArray, threadsArray;
    if (!dimText.empty()) {
        dimArray.reset(toArray(dim));
        inputs.push_back(dimArray.get());
    }
    if (!threadsText.empty()) {
        nameArray.reset(standin::createText("threads"));
        threadsArray.reset(toArray(threads));
        inputs.push_back(nameArray.get());
        inputs.push_back(threadsArray.get());
    }
    const standin::CallResult result = module->call(1, inputs);
    if (!result.ok) {
        std::cerr << result.errorId << ": " << result.errorMessage << "\n";
        return 1;
    }
    const mxArray* y = result.slots[0].get();
    if (y == nullptr) {
        std::cerr << "dftpick-run: the module returned no result\n";
        return 2;
    }

    // Read in place: a copy of a result of many bins would double the
    // tool's largest part.
    const std::size_t count = standin::rowsOf(y) * standin::colsOf(y);
    const bool complex = standin::isComplex(y);
    char sizeLine[128];
    std::snprintf(sizeLine, sizeof sizeLine, "y: %zux%zu %s%s\n", standin::rowsOf(y),
                  standin::colsOf(y), complex ? "complex " : "",
                  standin::className(standin::classOf(y)));

    if (hex) {
        std::fputs(sizeLine, stderr);
        for (std::size_t k = 0; k < count; ++k) {
            double re, im;
            standin::elementOf(y, k, &re, &im);
            std::printf("%s %s\n", hexDouble(re).c_str(), hexDouble(im).c_str());
        }
    } else {
        std::fputs(sizeLine, stdout);
        const Display display(y, count);
        for (std::size_t k = 0; k < count; ++k) {
            double re, im;
            standin::elementOf(y, k, &re, &im);
            std::printf("%s\n", display.element(re, im).c_str());
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
    // The same bytes as elsewhere: no carriage return before each line end.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    return run(argc, argv);
}
