/*
 * Stateless helpers that fold a float into a range, blend colours, and turn colours into
 * hexadecimal text and back. The text holds 8 bits a channel, so a colour written and read again
 * can differ slightly.
 */
#include "platform/core/math.h"

#include <algorithm>
#include <cstdio>

namespace ll {

float repeat(float t, float length) {
    // Negative t wraps upwards: repeat(-1, 3) is -1 + 3 = 2. The clamp catches rounding just
    // outside the range.
    return std::clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float pingPong(float t, float length) {
    // For pingPong(5, 3), repeat(5, 6) is 5, which lies 2 from 3, so the result is 1.
    return length - std::fabs(repeat(t, length * 2) - length);
}

Color lerp(Color a, Color b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

static int channel(float v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

std::string toHexRGBA(Color c) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", channel(c.r), channel(c.g), channel(c.b),
                  channel(c.a));
    return buf;
}

static int hexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

std::optional<Color> parseHexColor(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    // Checked before decoding, or hexDigit's -1 would enter the sums below.
    for (char ch : text)
        if (hexDigit(ch) < 0) return std::nullopt;
    auto pair = [&](std::size_t i) {
        return static_cast<float>(hexDigit(text[i]) * 16 + hexDigit(text[i + 1])) / 255.0f;
    };
    if (text.size() == 3) {
        auto one = [&](std::size_t i) {
            // Times 17 repeats the digit: A is 10 and gives 170, as AA does.
            return static_cast<float>(hexDigit(text[i]) * 17) / 255.0f;
        };
        return Color{one(0), one(1), one(2), 1};
    }
    if (text.size() == 6) return Color{pair(0), pair(2), pair(4), 1};
    if (text.size() == 8) return Color{pair(0), pair(2), pair(4), pair(6)};
    return std::nullopt;
}

}  // namespace ll
