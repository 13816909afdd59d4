// Standard Base64 (RFC 4648 alphabet, '=' padding, no line breaks).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ll {

std::string base64Encode(std::string_view bytes);
// Empty on text that is not padded standard Base64.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace ll
