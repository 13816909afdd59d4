// Content digests: a file recognised by what it holds, not by its name.
#pragma once

#include <string>
#include <string_view>

namespace ll {

// SHA-256 of the bytes, as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

}  // namespace ll
