#include "platform/core/settings.h"

#include "platform/core/files.h"
#include "platform/core/text.h"
#include "platform/core/address_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace ll {

namespace {

constexpr std::size_t kMaxFileBytes = 1u << 20;
constexpr std::size_t kMaxProblems = 20;  // then one line counts the rest

enum class Kind {
    Text,         // anything
    Line,         // one line of text, no control characters
    PackageId,    // app.learnerlane
    Platform,     // desktop | android | ios
    AdsProvider,  // test | none
    Link,         // an http or https address to open or fetch
    StorePrefix,  // a link ending in "?id="
    MailAddress,  // name@example.org
    ServiceBase,  // base address of a service that receives credentials
    Switch,       // true | false
};

struct KeyInfo {
    std::string_view name;
    Kind kind;
    const char* fallback;  // the default, or null for none
    bool secret;
};

constexpr KeyInfo kKeys[] = {
    {"packageId", Kind::PackageId, "app.learnerlane", false},
    {"productName", Kind::Line, "Learner Lane", false},
    {"platform", Kind::Platform, nullptr, false},
    {"developerPage", Kind::Link, nullptr, false},
    {"storeDetailsPrefix", Kind::StorePrefix, nullptr, false},
    {"feedbackEmail", Kind::MailAddress, nullptr, false},
    {"reportEmail", Kind::MailAddress, nullptr, false},
    {"lookup.baseUrl", Kind::ServiceBase, nullptr, false},
    {"lookup.account", Kind::Text, nullptr, true},
    {"lookup.password", Kind::Text, nullptr, true},
    {"remote.databaseUrl", Kind::ServiceBase, nullptr, false},
    {"remote.apiKey", Kind::Text, nullptr, true},
    {"ads.provider", Kind::AdsProvider, "test", false},
    {"promo.ourAppLink", Kind::Link, nullptr, false},
    {"promo.ourAppIcon", Kind::Link, nullptr, false},
    // The test advertisements check their numbers themselves.
    {"ads.fillRate", Kind::Line, nullptr, false},
    {"ads.loadDelay", Kind::Line, nullptr, false},
    {"ads.showFailRate", Kind::Line, nullptr, false},
    {"ads.videoSeconds", Kind::Line, nullptr, false},
    {"ads.appId", Kind::Line, nullptr, false},
    {"ads.interstitialId", Kind::Line, nullptr, false},
    {"ads.rewardedId", Kind::Line, nullptr, false},
    {"ads.bannerId", Kind::Line, nullptr, false},
    {"ads.nativeId", Kind::Line, nullptr, false},
    {"remote.identityUrl", Kind::ServiceBase, "https://identitytoolkit.googleapis.com", false},
    {"remote.tokenUrl", Kind::ServiceBase, "https://securetoken.googleapis.com", false},
    {"remote.offline", Kind::Switch, "false", false},
};

const KeyInfo* info(std::string_view key) {
    for (const auto& k : kKeys)
        if (k.name == key) return &k;
    return nullptr;
}

std::string keyText(std::string_view key) {
    return "\"" + escapeForMessage(key) + "\"";
}

bool isPackageId(std::string_view v) {
    // Parts of a letter then letters, digits or '_', joined by single dots.
    bool partStart = true;
    for (char c : v) {
        auto u = static_cast<unsigned char>(c);
        if (c == '.') {
            if (partStart) return false;
            partStart = true;
        } else if (partStart) {
            if (!std::isalpha(u) || u >= 0x80) return false;
            partStart = false;
        } else if (!(std::isalnum(u) || c == '_') || u >= 0x80) {
            return false;
        }
    }
    return !v.empty() && !partStart && v.size() <= 255;
}

// Where in a text a JSON syntax error lies, and which key it belongs to,
// found by a second read with the parser's event interface: no content of
// the text is kept beyond the keys.
class ErrorLocator : public nlohmann::json_sax<Json> {
  public:
    std::size_t position = 0;
    std::string reason;  // the parser's description, cut before any quote
    std::string where;   // "in the value of "a.b"" or "after "a.b"" or empty

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override {
        frames_.push_back({true, {}, false, 0});
        return true;
    }
    bool key(string_t& k) override {
        frames_.back().key = k;
        frames_.back().inValue = true;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        frames_.push_back({false, {}, false, 0});
        return true;
    }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t pos, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        position = pos;
        reason = describe(ex.what());
        if (frames_.empty()) return false;
        std::string outer;  // the keys down to the innermost object or array
        for (std::size_t i = 0; i + 1 < frames_.size(); ++i) append(outer, frames_[i]);
        const Frame& top = frames_.back();
        if (top.object && !top.key.empty()) {
            std::string full = outer;
            append(full, top);
            where = (top.inValue ? "in the value of " : "after ") + keyText(full);
        } else if (!outer.empty()) {
            where = "inside " + keyText(outer);
        }
        return false;
    }

  private:
    struct Frame {
        bool object;
        std::string key;
        bool inValue;
        std::size_t index;
    };
    std::vector<Frame> frames_;

    bool value() {
        if (frames_.empty()) return true;
        if (frames_.back().object)
            frames_.back().inValue = false;
        else
            ++frames_.back().index;
        return true;
    }
    bool close() {
        frames_.pop_back();
        return value();
    }
    // The parser's message holds "last read: '...'" with the text it read,
    // which may be part of a password: keep only its fixed description.
    static std::string describe(std::string_view what) {
        auto cut = what.find("; last read:");
        if (cut != std::string_view::npos) what = what.substr(0, cut);
        auto at = what.find(": syntax error while parsing ");
        if (at == std::string_view::npos) return "syntax error";
        what = what.substr(at + 2);
        if (auto dash = what.find(" - "); dash != std::string_view::npos)
            what = what.substr(dash + 3);
        return std::string(what);
    }
    static void append(std::string& path, const Frame& f) {
        if (!f.object)
            path += "[" + std::to_string(f.index) + "]";
        else
            path += (path.empty() ? "" : ".") + f.key;
    }
};

// Line and column (in characters) of the byte before `position`, the one
// the parser stopped on.
std::pair<std::size_t, std::size_t> lineAndColumn(std::string_view text, std::size_t position) {
    std::size_t at = std::min(position == 0 ? 0 : position - 1, text.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return {line, column};
}

// `readerError` is parseJson's message, used when the text is well-formed
// JSON the reader still refused (a bound on its nesting, say).
std::string syntaxProblem(const std::string& path, std::string_view text,
                          const std::string& readerError) {
    ErrorLocator loc;
    bool ok = Json::sax_parse(text.begin(), text.end(), &loc,
                              nlohmann::detail::input_format_t::json, true, true);
    std::string out = escapeForMessage(path, 4096) + ": ";
    if (ok)
        return out + (readerError.empty() ? "not readable as JSON" : readerError) +
               "; the file is not used";
    auto [line, column] = lineAndColumn(text, loc.position);
    out += "line " + std::to_string(line) + ", column " + std::to_string(column);
    if (!loc.where.empty()) out += ", " + loc.where;
    return out + ": not valid JSON (" + loc.reason + "); the file is not used";
}

void capProblems(std::vector<std::string>& problems) {
    if (problems.size() <= kMaxProblems) return;
    std::size_t more = problems.size() - kMaxProblems;
    problems.resize(kMaxProblems);
    problems.push_back("… and " + std::to_string(more) + " more problems");
}

}  // namespace

const std::vector<std::string>& Settings::knownKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (const auto& i : kKeys) k.emplace_back(i.name);
        return k;
    }();
    return keys;
}

bool Settings::isSecret(std::string_view key) {
    auto* i = info(key);
    return i && i->secret;
}

std::string Settings::environmentName(std::string_view key) {
    std::string var = "LEARNER_LANE_";
    for (char c : key) var += c == '.' ? '_' : static_cast<char>(std::toupper(c));
    return var;
}

std::string Settings::checkValue(std::string_view key, std::string_view v) {
    auto* i = info(key);
    if (!i || v.empty()) return {};
    switch (i->kind) {
        case Kind::Text:
            return {};
        case Kind::Line:
            return hasControlCharacters(v) ? "it must be one line without control characters" : "";
        case Kind::PackageId:
            return isPackageId(v) ? "" : "it must be a package identifier like app.learnerlane";
        case Kind::Platform:
            return v == "desktop" || v == "android" || v == "ios"
                       ? ""
                       : "it must be desktop, android or ios";
        case Kind::AdsProvider:
            return v == "test" || v == "none" ? "" : "it must be test or none";
        case Kind::Link:
            return checkLink(v).why;
        case Kind::StorePrefix: {
            auto link = checkLink(v);
            if (!link) return link.why;
            if (v.size() < 4 || v.substr(v.size() - 4) != "?id=" || v.find('?') != v.size() - 4 ||
                v.find('#') != std::string_view::npos)
                return "it must end in ?id= (the package identifier is put after it)";
            return {};
        }
        case Kind::MailAddress:
            return isMailAddress(v) ? "" : "it is not a mail address like name@example.org";
        case Kind::ServiceBase:
            return checkServiceBase(v).why;
        case Kind::Switch:
            return v == "true" || v == "false" ? "" : "it must be true or false";
    }
    return {};
}

Settings::Settings() {
    for (const auto& k : kKeys)
        if (k.fallback) values_[std::string(k.name)] = k.fallback;
}

void Settings::reset(const std::string& key) {
    auto* i = info(key);
    if (i && i->fallback)
        values_[key] = i->fallback;
    else
        values_.erase(key);
}

std::optional<std::string> Settings::take(const std::string& key, const Json& value) {
    if (!info(key)) return "unknown setting " + keyText(key);
    if (value.is_null()) {
        reset(key);
        return std::nullopt;
    }
    if (!value.is_string()) return "setting " + keyText(key) + " is not used: it must be a text";
    const auto& text = value.get_ref<const std::string&>();
    if (auto why = checkValue(key, text); !why.empty())
        return "setting " + keyText(key) + " is not used: " + why;
    values_[key] = text;
    return std::nullopt;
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
    if (!object.is_object()) return {"settings must be one JSON object"};
    std::vector<std::pair<std::string, const Json*>> flat;
    flatten(object, "", flat);
    std::vector<std::string> problems;
    for (auto& [key, value] : flat) {
        if (auto problem = take(key, *value)) {
            problems.push_back(*problem);
            // A refused value leaves the default, not what came before it.
            if (info(key)) reset(key);
        }
    }
    capProblems(problems);
    return problems;
}

std::vector<std::string> Settings::loadFile(const std::string& path, bool mustExist) {
    std::string shown = escapeForMessage(path, 4096);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        if (mustExist) return {shown + ": there is no such settings file"};
        return {};
    }
    auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > kMaxFileBytes)
        return {shown + ": the settings file is larger than 1 MB; it is not used"};
    auto text = readFile(path, kMaxFileBytes);
    if (!text) return {shown + ": the settings file cannot be read; it is not used"};
    std::string readerError;
    auto json = parseJson(*text, &readerError);
    if (!json) return {syntaxProblem(path, *text, readerError)};
    if (!json->is_object())
        return {shown + ": settings must be one JSON object; the file is not used"};
    auto problems = apply(*json);
    for (auto& p : problems) p = shown + ": " + p;
    return problems;
}

std::vector<std::string> Settings::applyEnvironment(char** envp) {
    std::vector<std::string> problems;
    if (!envp) return problems;
    constexpr std::string_view kPrefix = "LEARNER_LANE_";
    for (char** e = envp; *e; ++e) {
        std::string_view entry(*e);
        auto eq = entry.find('=');
        if (eq == std::string_view::npos || entry.substr(0, kPrefix.size()) != kPrefix) continue;
        std::string_view var = entry.substr(0, eq);
        const KeyInfo* key = nullptr;
        for (const auto& k : kKeys)
            if (environmentName(k.name) == var) key = &k;
        if (!key) {
            problems.push_back("environment variable " + escapeForMessage(var) +
                               " names no setting; it is not used");
            continue;
        }
        std::string name(key->name);
        std::string value(entry.substr(eq + 1));
        if (auto why = checkValue(name, value); !why.empty()) {
            // The file's value, if any, stays.
            problems.push_back("environment variable " + std::string(var) + " (setting " +
                               keyText(name) + ") is not used: " + why);
            continue;
        }
        values_[name] = std::move(value);
    }
    capProblems(problems);
    return problems;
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
