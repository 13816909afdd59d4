#include "platform/core/json.h"

namespace ll {

std::optional<Json> parseJson(std::string_view text, std::string* error, bool allowComments) {
    try {
        return Json::parse(text.begin(), text.end(), nullptr, true, allowComments);
    } catch (const Json::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

}  // namespace ll
