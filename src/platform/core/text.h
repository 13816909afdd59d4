// Text helpers the scripts share: the platform's URL escaping and number
// formatting with the rounding rules the scripts were written against.
#pragma once

#include <string>
#include <string_view>

namespace ll {

// Form-style URL escaping of UTF-8 bytes: letters, digits and ( ) * - . _ ~
// stay; a space becomes '+'; every other byte becomes '%' and two upper-case
// hex digits.
std::string escapeUrl(std::string_view text);

// Percent-encoding for form bodies: as escapeUrl, but a space is "%20".
std::string percentEncode(std::string_view text);

// Replaces every occurrence of `from` by `to`.
std::string replaceAll(std::string text, std::string_view from, std::string_view to);

// Whole number text, halves rounded away from zero (2.5 -> "3"), as the
// "0" number format does; zero-padded to `digits`.
std::string formatRounded(double value, int digits = 1);

// Integer rounding of a float, halves to even (2.5 -> 2).
int roundToInt(double value);

}  // namespace ll
