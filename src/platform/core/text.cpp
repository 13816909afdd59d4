#include "platform/core/text.h"

#include <cmath>
#include <cstdio>

namespace ll {

static bool unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '(' ||
           c == ')' || c == '*' || c == '-' || c == '.' || c == '_' || c == '~';
}

static std::string escape(std::string_view text, const char* space) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (unreserved(c)) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += space;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string escapeUrl(std::string_view text) {
    return escape(text, "+");
}

std::string percentEncode(std::string_view text) {
    return escape(text, "%20");
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
    return text;
}

std::string formatRounded(double value, int digits) {
    double r = std::round(value);  // std::round rounds halves away from zero
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*.0f", digits, r == 0 ? 0.0 : r);
    return buf;
}

int roundToInt(double value) {
    return static_cast<int>(std::nearbyint(value));
}

}  // namespace ll
