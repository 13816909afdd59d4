#include "platform/core/settings.h"

#include "platform/core/files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace ll {

const std::vector<std::string>& Settings::knownKeys() {
    static const std::vector<std::string> keys = {
        "packageId",          "productName",      "platform",           "developerPage",
        "storeDetailsPrefix", "feedbackEmail",    "reportEmail",        "lookup.baseUrl",
        "lookup.account",     "lookup.password",  "remote.databaseUrl", "remote.apiKey",
        "ads.provider",       "promo.ourAppLink", "promo.ourAppIcon",   "remote.identityUrl",
        "remote.tokenUrl",    "remote.offline",
    };
    return keys;
}

bool Settings::isSecret(std::string_view key) {
    return key == "lookup.password" || key == "lookup.account" || key == "remote.apiKey";
}

Settings::Settings() {
    values_["packageId"] = "app.learnerlane";
    values_["productName"] = "Learner Lane";
    values_["ads.provider"] = "test";
    values_["remote.identityUrl"] = "https://identitytoolkit.googleapis.com";
    values_["remote.tokenUrl"] = "https://securetoken.googleapis.com";
    values_["remote.offline"] = "false";
}

static bool known(std::string_view key) {
    const auto& k = Settings::knownKeys();
    return std::find(k.begin(), k.end(), key) != k.end();
}

static void flatten(const Json& obj, const std::string& prefix,
                    std::vector<std::pair<std::string, const Json*>>& out) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        std::string key = prefix.empty() ? it.key() : prefix + "." + it.key();
        if (it->is_object())
            flatten(*it, key, out);
        else
            out.emplace_back(key, &*it);
    }
}

std::vector<std::string> Settings::apply(const Json& object) {
    std::vector<std::string> problems;
    if (!object.is_object()) return {"settings must be one JSON object"};
    std::vector<std::pair<std::string, const Json*>> flat;
    flatten(object, "", flat);
    for (auto& [key, value] : flat) {
        if (!known(key)) {
            problems.push_back("unknown setting \"" + key + "\"");
            continue;
        }
        if (value->is_string())
            values_[key] = value->get<std::string>();
        else if (value->is_null())
            values_.erase(key);
        else
            problems.push_back("setting \"" + key + "\" must be a text");
    }
    if (auto p = get("platform"); p && *p != "desktop" && *p != "android" && *p != "ios") {
        problems.push_back("setting \"platform\" must be desktop, android or ios");
        values_.erase("platform");
    }
    return problems;
}

std::vector<std::string> Settings::loadFile(const std::string& path, bool mustExist) {
    auto text = readFile(path, 1u << 20);
    if (!text) {
        if (mustExist) return {"cannot read settings file " + path};
        return {};
    }
    std::string err;
    auto json = parseJson(*text, &err);
    if (!json) return {"settings file " + path + " is not valid JSON: " + err};
    auto problems = apply(*json);
    for (auto& p : problems) p = path + ": " + p;
    return problems;
}

void Settings::applyEnvironment(char** envp) {
    if (!envp) return;
    for (const auto& key : knownKeys()) {
        std::string var = "LEARNER_LANE_";
        for (char c : key) var += c == '.' ? '_' : static_cast<char>(std::toupper(c));
        for (char** e = envp; *e; ++e) {
            std::string_view entry(*e);
            if (entry.size() > var.size() && entry.substr(0, var.size()) == var &&
                entry[var.size()] == '=') {
                values_[key] = std::string(entry.substr(var.size() + 1));
            }
        }
    }
}

std::optional<std::string> Settings::get(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

std::string Settings::getOr(std::string_view key, std::string fallback) const {
    auto v = get(key);
    return v ? *v : std::move(fallback);
}

void Settings::set(std::string_view key, std::string value) {
    values_[std::string(key)] = std::move(value);
}

static std::string homeBased(const char* xdgVar, const char* fallback) {
    if (const char* x = std::getenv(xdgVar); x && *x) return std::string(x) + "/learner-lane";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/" + fallback + "/learner-lane";
}

std::string Settings::defaultFile() {
    return homeBased("XDG_CONFIG_HOME", ".config") + "/settings.json";
}

std::string Settings::defaultDataDir() {
    return homeBased("XDG_DATA_HOME", ".local/share");
}

}  // namespace ll
