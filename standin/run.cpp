// dftpick-run: calls the built module on the stand-in host from the command
// line and prints the result as a host would, or bit for bit with --hex.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host.h"
#include "loader.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

const char kUsage[] =
    "usage: dftpick-run [--hex] [--interleaved | --module PATH] X BINS\n"
    "  Calls y = dftpick(X, BINS) on the stand-in host and prints y.\n"
    "  X, BINS  a matrix literal: [1 2+1i 3 4-1i], elements separated by spaces\n"
    "           or commas, rows by ';' or a newline; [] is empty. Elements look\n"
    "           like 2, -1.5e3, 2+1i, 3-2j, 4i, Inf, -Inf, NaN, Inf+1i (no spaces\n"
    "           inside one element). An element written with an imaginary part,\n"
    "           even 0i, makes the whole matrix complex.\n"
    "           Or @FILE: the same elements separated by white space, one row\n"
    "           per line.\n"
    "  --hex    one line per element of y: its real and imaginary parts as C99\n"
    "           hex floats (as glibc's %a; inf, -inf, nan, -nan, and a NaN with\n"
    "           a payload as nan(0x...), its fraction bits), nothing else\n"
    "           on stdout; the size line goes to stderr.\n"
    "  --module the module to load (default: the split-storage one this build\n"
    "           made). The host hands it arrays in the storage it was built for:\n"
    "           interleaved (re, im) pairs when it exports\n"
    "           __mx_has_interleaved_complex__, split otherwise.\n"
    "  --interleaved  the interleaved-storage module this build made.\n"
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

bool isUnit(char c) { return c == 'i' || c == 'j'; }

// One element: a real number, an imaginary one (4i, -i) or both (2+1i).
void parseElement(const std::string& token, double* re, double* im, bool* imaginary) {
    const char* p = token.c_str();
    const auto bad = [&token]() { return InputError("not a number: '" + token + "'"); };
    const auto signedUnit = [](const char* s, double* v) {
        // "i", "+i", "-i": the unit itself
        const bool negative = *s == '-';
        if (*s == '+' || *s == '-') ++s;
        if (!isUnit(s[0]) || s[1] != '\0') return false;
        *v = negative ? -1.0 : 1.0;
        return true;
    };
    *re = 0.0;
    *im = 0.0;
    *imaginary = false;

    char* end = nullptr;
    errno = 0;
    const double first = std::strtod(p, &end);
    if (end == p) {
        if (!signedUnit(p, im)) throw bad();
        *imaginary = true;
        return;
    }
    if (*end == '\0') {
        *re = first;
        return;
    }
    if (isUnit(end[0]) && end[1] == '\0') {
        *im = first;
        *imaginary = true;
        return;
    }
    if (*end != '+' && *end != '-') throw bad();
    *re = first;
    *imaginary = true;
    const char* rest = end;
    const double second = std::strtod(rest, &end);
    if (end == rest) {
        if (!signedUnit(rest, im)) throw bad();
        return;
    }
    if (!isUnit(end[0]) || end[1] != '\0') throw bad();
    *im = second;
}

// Rows separated by ';' or newlines, elements by white space or commas.
// Empty rows are skipped, as the host does.
Matrix parseRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string token;
    const auto endToken = [&]() {
        if (!token.empty()) row.push_back(token);
        token.clear();
    };
    const auto endRow = [&]() {
        endToken();
        if (!row.empty()) rows.push_back(row);
        row.clear();
    };
    for (char c : text) {
        if (c == ';' || c == '\n') {
            endRow();
        } else if (c == ',' || c == ' ' || c == '\t' || c == '\r') {
            endToken();
        } else {
            token.push_back(c);
        }
    }
    endRow();

    Matrix m;
    m.rows = rows.size();
    m.cols = rows.empty() ? 0 : rows[0].size();
    for (std::size_t r = 1; r < rows.size(); ++r) {
        if (rows[r].size() != m.cols) {
            throw InputError("rows of unequal length: row 1 has " + std::to_string(m.cols) +
                             " elements, row " + std::to_string(r + 1) + " has " +
                             std::to_string(rows[r].size()));
        }
    }
    m.re.assign(m.rows * m.cols, 0.0);
    m.im.assign(m.rows * m.cols, 0.0);
    for (std::size_t r = 0; r < m.rows; ++r) {
        for (std::size_t c = 0; c < m.cols; ++c) {
            bool imaginary = false;
            const std::size_t at = c * m.rows + r;
            parseElement(rows[r][c], &m.re[at], &m.im[at], &imaginary);
            m.complex = m.complex || imaginary;
        }
    }
    if (!m.complex) m.im.clear();
    return m;
}

Matrix parseArgument(const std::string& arg) {
    if (!arg.empty() && arg[0] == '@') {
        std::ifstream in(arg.substr(1));
        if (!in) throw InputError("cannot read " + arg.substr(1));
        std::stringstream text;
        text << in.rdbuf();
        return parseRows(text.str());
    }
    std::size_t first = arg.find_first_not_of(" \t\n");
    std::size_t last = arg.find_last_not_of(" \t\n");
    if (first == std::string::npos) throw InputError("empty argument (write [] for empty)");
    std::string body = arg.substr(first, last - first + 1);
    if (body.front() == '[') {
        if (body.back() != ']') throw InputError("missing ']' in " + arg);
        body = body.substr(1, body.size() - 2);
    }
    if (body.find_first_of("[]") != std::string::npos) {
        throw InputError("nested brackets are not supported: " + arg);
    }
    return parseRows(body);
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

    explicit Display(const std::vector<double>& re, const std::vector<double>& im) {
        long double largest = 0.0L;
        for (const auto* part : {&re, &im}) {
            for (double v : *part) {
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

int run(int argc, char** argv) {
    bool hex = false;
    std::string modulePath = DFTPICK_DEFAULT_MODULE;
    std::vector<std::string> operands;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--hex") {
            hex = true;
        } else if (arg == "--interleaved") {
            modulePath = DFTPICK_INTERLEAVED_MODULE;
        } else if (arg == "--module" && a + 1 < argc) {
            modulePath = argv[++a];
        } else if (arg.rfind("--module=", 0) == 0) {
            modulePath = arg.substr(9);
        } else if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (arg.rfind("--", 0) == 0) {
            std::cerr << "dftpick-run: unknown option " << arg << "\n" << kUsage;
            return 2;
        } else {
            operands.push_back(arg);
        }
    }
    if (operands.size() != 2) {
        std::cerr << kUsage;
        return 2;
    }

    Matrix x, bins;
    try {
        x = parseArgument(operands[0]);
        bins = parseArgument(operands[1]);
    } catch (const InputError& e) {
        std::cerr << "dftpick-run: " << e.what() << "\n";
        return 2;
    }

    std::unique_ptr<standin::Module> module;
    try {
        module = std::make_unique<standin::Module>(modulePath);
    } catch (const std::runtime_error& e) {
        std::cerr << "dftpick-run: " << e.what() << "\n";
        return 2;
    }
    standin::setStorage(module->storage());
    standin::ArrayPtr xArray(toArray(x));
    standin::ArrayPtr binArray(toArray(bins));
    if (!xArray || !binArray) {
        std::cerr << "dftpick-run: input too large\n";
        return 2;
    }
    const standin::CallResult result = module->call(1, {xArray.get(), binArray.get()});
    if (!result.ok) {
        std::cerr << result.errorId << ": " << result.errorMessage << "\n";
        return 1;
    }
    const mxArray* y = result.slots[0].get();
    if (y == nullptr) {
        std::cerr << "dftpick-run: the module returned no result\n";
        return 2;
    }

    const std::vector<double> re = standin::realPart(y);
    std::vector<double> im = standin::imagPart(y);
    const bool complex = standin::isComplex(y);
    if (!complex) im.assign(re.size(), 0.0);
    char sizeLine[128];
    std::snprintf(sizeLine, sizeof sizeLine, "y: %zux%zu %s%s\n", standin::rowsOf(y),
                  standin::colsOf(y), complex ? "complex " : "",
                  standin::className(standin::classOf(y)));

    if (hex) {
        std::fputs(sizeLine, stderr);
        for (std::size_t k = 0; k < re.size(); ++k) {
            std::printf("%s %s\n", hexDouble(re[k]).c_str(), hexDouble(im[k]).c_str());
        }
    } else {
        std::fputs(sizeLine, stdout);
        const Display display(re, im);
        for (std::size_t k = 0; k < re.size(); ++k) {
            std::printf("%s\n", display.element(re[k], im[k]).c_str());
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
