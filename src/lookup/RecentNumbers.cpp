#include "lookup/RecentNumbers.h"

#include "lookup/Keyboard.h"
#include "platform/core/json.h"

#include <algorithm>
#include <unordered_set>

namespace lookup {

std::string normalizeNumber(std::string_view raw) {
    std::string out;
    for (char c : raw) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        bool keypad = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!keypad) return {};
        out += c;
        if (out.size() > static_cast<std::size_t>(Keyboard::kMaxTyped)) return {};
    }
    return out;
}

RecentNumbers readRecentNumbers(std::string_view text) {
    RecentNumbers r;
    std::string error;
    auto json = ll::parseJson(text, &error, false);
    if (!json) {
        r.problem = "not valid JSON (" + error + ")";
        return r;
    }
    auto list = json->is_object() ? json->find("vehInfoData") : json->end();
    if (!json->is_object() || list == json->end() || !list->is_array()) {
        r.problem = "no \"vehInfoData\" list";
        return r;
    }
    r.readable = true;
    std::vector<std::string> all;
    std::unordered_set<std::string> seen;
    for (auto& e : *list) {
        std::string n = e.is_string() ? normalizeNumber(e.get_ref<const std::string&>()) : "";
        if (n.empty()) {
            ++r.skipped;
        } else if (!seen.insert(n).second) {
            ++r.merged;
        } else {
            all.push_back(std::move(n));
        }
    }
    std::size_t keep = std::min(all.size(), kMaxRecent);
    r.dropped = all.size() - keep;
    r.numbers.assign(std::make_move_iterator(all.end() - static_cast<std::ptrdiff_t>(keep)),
                     std::make_move_iterator(all.end()));
    return r;
}

bool addRecentNumber(std::vector<std::string>& numbers, const std::string& number) {
    if (std::find(numbers.begin(), numbers.end(), number) != numbers.end()) return false;
    numbers.push_back(number);
    if (numbers.size() > kMaxRecent)
        numbers.erase(numbers.begin(),
                      numbers.begin() + static_cast<std::ptrdiff_t>(numbers.size() - kMaxRecent));
    return true;
}

}  // namespace lookup
