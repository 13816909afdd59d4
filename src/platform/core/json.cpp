#include "platform/core/json.h"

#include <algorithm>

namespace ll {

namespace {

std::string position(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1, lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i)
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
}

// One pass over the text, outside strings and comments, for its depth and
// item count; the reader itself would build the whole value first.
bool checkShape(std::string_view t, bool comments, const JsonLimits& limits, std::string* error) {
    std::size_t depth = 0, items = 0;
    const std::size_t n = t.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = t[i];
        if (c == '"') {
            for (++i; i < n && t[i] != '"'; ++i)
                if (t[i] == '\\') ++i;
            continue;
        }
        if (comments && c == '/' && i + 1 < n) {
            if (t[i + 1] == '/') {
                i = t.find('\n', i);
                if (i == std::string_view::npos) break;
                continue;
            }
            if (t[i + 1] == '*') {
                i = t.find("*/", i + 2);
                if (i == std::string_view::npos) break;
                ++i;
                continue;
            }
        }
        if (c == '[' || c == '{') {
            ++items;
            if (++depth > limits.maxDepth) {
                if (error)
                    *error = position(t, i) + ": nested deeper than " +
                             std::to_string(limits.maxDepth) + " levels";
                return false;
            }
        } else if (c == ']' || c == '}') {
            if (depth > 0) --depth;
        } else if (c == ',') {
            ++items;
        }
        if (items > limits.maxItems) {
            if (error)
                *error = position(t, i) + ": holds more than " + std::to_string(limits.maxItems) +
                         " items";
            return false;
        }
    }
    return true;
}

// The reader's own message without its "last read: '…'" part, which quotes
// the text.
std::string reason(const Json::parse_error& e) {
    std::string what = e.what();
    auto start = what.find(": ");
    std::string r = start == std::string::npos ? "syntax error" : what.substr(start + 2);
    if (auto cut = r.find("; last read"); cut != std::string::npos) r.erase(cut);
    return r;
}

}  // namespace

bool jsonWithinLimits(std::string_view text, std::string* error, bool allowComments,
                      JsonLimits limits) {
    return checkShape(text, allowComments, limits, error);
}

std::optional<Json> parseJson(std::string_view text, std::string* error, bool allowComments,
                              JsonLimits limits) {
    if (!checkShape(text, allowComments, limits, error)) return std::nullopt;
    try {
        return Json::parse(text.begin(), text.end(), nullptr, true, allowComments);
    } catch (const Json::parse_error& e) {
        // e.byte counts from 1 and names the character that stopped the reader.
        if (error) *error = position(text, e.byte > 0 ? e.byte - 1 : 0) + ": " + reason(e);
    } catch (const Json::out_of_range&) {
        if (error) *error = "a number is too large";
    } catch (const Json::exception&) {
        if (error) *error = "not readable as JSON";
    }
    return std::nullopt;
}

std::string dumpJson(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace ll
