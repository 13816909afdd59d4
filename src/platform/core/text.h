// Text helpers the scripts share: the platform's URL escaping, number
// formatting with the rounding rules the scripts were written against, mail
// addresses, and making outside text safe to put in a message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ll {

// Form-style URL escaping of UTF-8 bytes: letters, digits and ( ) * - . _ ~
// stay; a space becomes '+'; every other byte becomes '%' and two upper-case
// hex digits.
std::string escapeUrl(std::string_view text);

// Percent-encoding for form bodies: as escapeUrl, but a space is "%20".
std::string percentEncode(std::string_view text);

// A mail address as a recipient is written: local@domain, the local part a
// dot-atom (letters, digits and ! # $ % & ' * + / = ? ^ _ ` { | } ~ -,
// dots between them), the domain two or more labels of letters, digits and
// inner hyphens; ASCII only, 254 bytes at most.
bool isMailAddress(std::string_view text);

// A recipient for a mailto: address, percent-encoded so that nothing in it
// can start the query or add a recipient: letters, digits, - . _ ~ and @
// stay, every other byte becomes '%' and two hex digits.
std::string escapeMailRecipient(std::string_view address);

// Outside text (a setting's key, a name from a file) made safe to print in
// one log or terminal line: control characters (C0, DEL, C1), bidirectional
// overrides and bytes that are not UTF-8 become \xNN or \u{NNNN}; '"' and '\'
// are escaped; more than `maxChars` characters are cut with "…".
std::string escapeForMessage(std::string_view text, std::size_t maxChars = 80);
// Whether escapeForMessage would escape anything but '"' and '\\'.
bool hasControlCharacters(std::string_view text);

// Replaces every occurrence of `from` by `to`.
std::string replaceAll(std::string text, std::string_view from, std::string_view to);

// Whole number text, halves rounded away from zero (2.5 -> "3"), as the
// "0" number format does; zero-padded to `digits`.
std::string formatRounded(double value, int digits = 1);

// Integer rounding of a float, halves to even (2.5 -> 2).
int roundToInt(double value);

}  // namespace ll
