// JSON for the whole tree: scene files, settings, the question bank, service
// answers and the driver's protocol all use one reader and writer.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace ll {

using Json = nlohmann::json;

// Parses text that may hold // and /* */ comments. Empty on a syntax error,
// with the reader's message in *error when given.
std::optional<Json> parseJson(std::string_view text, std::string* error = nullptr,
                              bool allowComments = true);

}  // namespace ll
