// UTF-8 checks for text that leaves the app: log lines, driver answers, what
// is drawn. Outside input (a service answer, a file, a driver line) may hold
// any bytes; what goes out is always well-formed.
#pragma once

#include <string>
#include <string_view>

namespace ll {

bool isValidUtf8(std::string_view text);

// The text with every byte that is not part of a well-formed UTF-8 sequence
// (stray continuation bytes, overlong forms, surrogates, code points past
// U+10FFFF, cut sequences) replaced by U+FFFD.
std::string toValidUtf8(std::string_view text);

// At most `maxBytes` of the text, cut at a character boundary.
std::string_view cutUtf8(std::string_view text, std::size_t maxBytes);

}  // namespace ll
