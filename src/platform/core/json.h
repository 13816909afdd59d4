// JSON for the whole tree: scene files, settings, the question bank, service
// answers and the driver's protocol all use one reader and writer.
//
// Everything read from outside goes through parseJson, which bounds what a
// text may become before the reader builds it: a nesting depth (deep nesting
// would exhaust the stack of every recursive walk over the value) and, where
// the caller asks, a number of items. Its messages give the line and column
// of a fault and never quote the text, which may hold a secret.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace ll {

using Json = nlohmann::json;

// Nesting of arrays and objects allowed in any text read; far beyond what a
// scene (the deepest of the app's files) needs.
inline constexpr std::size_t kMaxJsonDepth = 128;

struct JsonLimits {
    std::size_t maxDepth = kMaxJsonDepth;
    // Items counted as containers opened plus separating commas, roughly the
    // number of values; unlimited by default.
    std::size_t maxItems = std::numeric_limits<std::size_t>::max();
};

// Parses text that may hold // and /* */ comments. Empty on a syntax error or
// a text beyond the limits, with a message such as "line 3, column 17:
// syntax error while parsing object - invalid literal" in *error when given.
std::optional<Json> parseJson(std::string_view text, std::string* error = nullptr,
                              bool allowComments = true, JsonLimits limits = {});

// Only the check parseJson makes first, for texts another reader parses
// (a glTF model's): false, with *error, past the depth or item limits.
bool jsonWithinLimits(std::string_view text, std::string* error = nullptr,
                      bool allowComments = false, JsonLimits limits = {});

// JSON text of a value (compact unless indent >= 0). Bytes of invalid UTF-8
// in its strings come out as U+FFFD, so it never throws.
std::string dumpJson(const Json& value, int indent = -1);

}  // namespace ll
