// What emscripten's libc++ 13 lacks of the C++20 library the sources use,
// put in front of every web translation unit: floating-point to_chars (the
// shortest text that reads back the same value, fixed or scientific,
// whichever is shorter) and from_chars (the same grammar as the standard's:
// no leading space or '+', no hexadecimal prefix).
#pragma once

#ifdef __cplusplus
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace ll::compat {

inline std::to_chars_result shortestDouble(char* first, char* last, double v) {
    char sci[40];
    if (std::isnan(v)) {
        std::snprintf(sci, sizeof sci, "%s", std::signbit(v) ? "-nan" : "nan");
    } else if (std::isinf(v)) {
        std::snprintf(sci, sizeof sci, "%s", v < 0 ? "-inf" : "inf");
    } else {
        // The fewest significant digits that read back as v.
        int digits = 1;
        for (; digits < 17; ++digits) {
            std::snprintf(sci, sizeof sci, "%.*e", digits - 1, v);
            if (std::strtod(sci, nullptr) == v) break;
        }
        std::snprintf(sci, sizeof sci, "%.*e", digits - 1, v);
        // The same digits written out in fixed form.
        const char* e = std::strchr(sci, 'e');
        int exp = std::atoi(e + 1);
        std::string mant;
        for (const char* p = sci; p < e; ++p)
            if (*p >= '0' && *p <= '9') mant += *p;
        std::string fixed = v < 0 || (v == 0 && std::signbit(v)) ? "-" : "";
        int n = static_cast<int>(mant.size());
        if (exp >= n - 1) {
            fixed += mant + std::string(static_cast<std::size_t>(exp - (n - 1)), '0');
        } else if (exp >= 0) {
            fixed += mant.substr(0, static_cast<std::size_t>(exp + 1)) + "." +
                     mant.substr(static_cast<std::size_t>(exp + 1));
        } else {
            fixed += "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + mant;
        }
        // Scientific as to_chars writes it: at least two exponent digits.
        std::string s(sci, static_cast<std::size_t>(e - sci));
        char ex[8];
        std::snprintf(ex, sizeof ex, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
        s += ex;
        const std::string& best = fixed.size() <= s.size() ? fixed : s;
        if (best.size() > static_cast<std::size_t>(last - first))
            return {last, std::errc::value_too_large};
        std::memcpy(first, best.data(), best.size());
        return {first + best.size(), std::errc()};
    }
    std::size_t n = std::strlen(sci);
    if (n > static_cast<std::size_t>(last - first)) return {last, std::errc::value_too_large};
    std::memcpy(first, sci, n);
    return {first + n, std::errc()};
}

template <class F>
std::from_chars_result parseFloating(const char* first, const char* last, F& out) {
    const char* p = first;
    if (p < last && *p == '-') ++p;
    bool ok = p < last && ((*p >= '0' && *p <= '9') || *p == '.' || *p == 'i' || *p == 'I' ||
                           *p == 'n' || *p == 'N');
    if (ok && p + 1 < last && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) ok = false;
    if (!ok) return {first, std::errc::invalid_argument};
    std::string text(first, last);
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return {first, std::errc::invalid_argument};
    const char* stop = first + (end - text.c_str());
    if (errno == ERANGE) return {stop, std::errc::result_out_of_range};
    out = static_cast<F>(v);
    return {stop, std::errc()};
}

}  // namespace ll::compat

namespace std {
inline to_chars_result to_chars(char* first, char* last, double v) {
    return ll::compat::shortestDouble(first, last, v);
}
inline to_chars_result to_chars(char* first, char* last, float v) {
    return ll::compat::shortestDouble(first, last, static_cast<double>(v));
}
inline from_chars_result from_chars(const char* first, const char* last, double& v) {
    return ll::compat::parseFloating(first, last, v);
}
inline from_chars_result from_chars(const char* first, const char* last, float& v) {
    return ll::compat::parseFloating(first, last, v);
}
}  // namespace std
#endif
