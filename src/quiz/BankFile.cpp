#include "quiz/BankFile.h"

#include "platform/app/engine.h"
#include "platform/core/digest.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/scene_loader.h"
#include "platform/core/strings.h"

#include <algorithm>
#include <map>
#include <set>

namespace quiz {
namespace {

// Every value is read as text: strings as they are, numbers and booleans in
// their JSON form; anything else is not a text.
std::optional<std::string> asText(const ll::Json& j) {
    if (j.is_string()) return j.get<std::string>();
    if (j.is_number() || j.is_boolean()) return j.dump();
    return std::nullopt;
}

// A member that only adds to an entry: a string, or nothing.
std::string optionalString(const ll::Json& e, const char* key) {
    auto it = e.find(key);
    return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Why entry `e` cannot be used, or empty when it can.
std::string fillEntry(const ll::Json& e, std::size_t i, BankTables& t) {
    if (!e.is_object()) return "not an object";
    t.sign[i] = optionalString(e, "sign");
    t.topic[i] = optionalString(e, "topic");
    t.explanation[i] = optionalString(e, "explanation");
    if (auto it = e.find("apart"); it != e.end()) {
        if (it->is_string()) t.apart[i].push_back(it->get<std::string>());
        if (it->is_array())
            for (const ll::Json& mark : *it)
                if (mark.is_string()) t.apart[i].push_back(mark.get<std::string>());
    }
    std::string missing;
    auto text = [&](const char* key, std::string& slot) {
        auto it = e.find(key);
        std::optional<std::string> v = it == e.end() ? std::nullopt : asText(*it);
        if (v)
            slot = *v;
        else if (missing.empty())
            missing = std::string("no text \"") + key + "\"";
    };
    text("Question", t.Question[i]);
    text("Answer", t.answer[i]);
    t.id[i] = optionalString(e, "id");
    if (t.id[i].empty()) t.id[i] = derivedEntryId(t.Question[i], t.sign[i], t.answer[i]);
    auto opts = e.find("option");
    if (opts == e.end() || !opts->is_array()) {
        if (missing.empty()) missing = "no \"option\" list";
        return missing;
    }
    std::string* slots[] = {&t.Option1[i], &t.Option2[i], &t.Option3[i]};
    for (std::size_t k = 0; k < 3; ++k) {
        std::optional<std::string> v = k < opts->size() ? asText((*opts)[k]) : std::nullopt;
        if (v)
            *slots[k] = *v;
        else if (missing.empty())
            missing = "option " + std::to_string(k + 1) + " missing";
    }
    return missing;
}

}  // namespace

bool readBank(const std::string& text, const std::string& label, BankTables& out,
              std::string* problem) {
    out = BankTables{};
    if (text.size() > kMaxBankBytes) {
        if (problem) *problem = "larger than " + std::to_string(kMaxBankBytes >> 20) + " MB";
        return false;
    }
    std::string err;
    ll::JsonLimits limits;
    limits.maxItems = kMaxBankEntries * kMaxBankItemsPerEntry;
    auto root = ll::parseJson(text, &err, false, limits);
    if (!root) {
        if (problem) *problem = "not valid JSON (" + err + ")";
        return false;
    }
    auto data = root->is_object() ? root->find("data") : root->end();
    if (!root->is_object() || data == root->end() || !data->is_array()) {
        if (problem) *problem = "no \"data\" list";
        return false;
    }
    if (data->size() > kMaxBankEntries) {
        if (problem)
            *problem = "more than " + std::to_string(kMaxBankEntries) + " entries (" +
                       std::to_string(data->size()) + ")";
        return false;
    }
    const std::size_t n = data->size();
    out.NoLevels = static_cast<std::int32_t>(n);
    for (auto* table : {&out.id, &out.Question, &out.answer, &out.Option1, &out.Option2,
                        &out.Option3, &out.sign, &out.topic, &out.explanation})
        table->assign(n, std::string());
    out.apart.assign(n, {});
    out.numbers.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::string why = fillEntry((*data)[i], i, out);
        if (why.empty())
            out.numbers.push_back(static_cast<std::int32_t>(i));
        else
            ll::logInfo(label + ": entry " + std::to_string(i) + " skipped: " + why);
    }
    return true;
}

DrawKeys drawKeys(const BankTables& t) {
    DrawKeys keys;
    std::map<std::string, std::uint32_t> number;
    auto add = [&](const std::string& key) {
        auto [it, fresh] = number.emplace(key, static_cast<std::uint32_t>(number.size()));
        keys.keys.push_back(it->second);
    };
    for (std::size_t i = 0; i < t.apart.size(); ++i) {
        for (const std::string& mark : t.apart[i]) add("apart:" + mark);
        if (i < t.sign.size() && !t.sign[i].empty()) add("sign:" + t.sign[i]);
        keys.start.push_back(static_cast<std::uint32_t>(keys.keys.size()));
    }
    keys.count = number.size();
    return keys;
}

std::size_t drawIndex(const std::vector<std::int32_t>& pool, const std::vector<std::int32_t>& drawn,
                      const DrawKeys& keys) {
    // Each key is marked once one drawn entry holds it; an entry is free when
    // it holds none of the marked ones.
    std::vector<char> taken(keys.count, 0);
    auto each = [&keys](std::int32_t pos, auto&& f) {
        const auto i = static_cast<std::size_t>(pos);
        if (pos < 0 || i >= keys.size()) return true;
        for (std::uint32_t at = keys.start[i]; at < keys.start[i + 1]; ++at)
            if (!f(keys.keys[at])) return false;
        return true;
    };
    for (std::int32_t pos : drawn) each(pos, [&taken](std::uint32_t key) { return taken[key] = 1; });
    auto isFree = [&](std::int32_t pos) {
        return each(pos, [&taken](std::uint32_t key) { return taken[key] == 0; });
    };
    std::size_t freeCount = 0;
    for (std::int32_t pos : pool) freeCount += isFree(pos) ? 1 : 0;
    if (freeCount == 0)
        return static_cast<std::size_t>(ll::random().range(0, static_cast<int>(pool.size())));
    // The n-th free entry, in pool order.
    auto n = static_cast<std::size_t>(ll::random().range(0, static_cast<int>(freeCount)));
    for (std::size_t at = 0; at < pool.size(); ++at)
        if (isFree(pool[at]) && n-- == 0) return at;
    return pool.size() - 1;  // not reached
}

std::string derivedEntryId(const std::string& question, const std::string& sign,
                           const std::string& answer) {
    return "x" + ll::sha256Hex(question + '\n' + sign + '\n' + answer).substr(0, 16);
}

std::string bankFileName(const std::string& language) {
    if (language.empty() || language == ll::Strings::kFallback) return kBankFileName;
    return "DATA." + language + ".json";
}

namespace {

std::optional<std::int64_t> versionOf(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto json = ll::parseJson(*text, nullptr, false);
    return json ? bankVersion(*json) : std::nullopt;
}

// The questions in `language`, if its bank translates the installed one.
bool loadTranslatedBank(const std::string& builtInAsset, const std::string& language,
                        BankTables& out) {
    const std::string dir = ll::files().persistentDataPath() + "/";
    std::string label = bankFileName(language);
    std::optional<std::string> text = ll::files().readText(dir + label, kMaxBankBytes);
    if (!text && !builtInAsset.empty()) {
        label = builtInAsset + "." + language;
        text = readJsonAsset(ll::Engine::current().assetDir(), label);
    }
    const std::string lost = "; the questions are in English";
    if (!text) {
        ll::logInfo("No question bank in language '" + language + "'" + lost);
        return false;
    }
    // A DATA.json that is missing or unreadable falls back to the built-in
    // bank, which the translation pairs with.
    if (auto english = ll::files().readText(dir + kBankFileName, kMaxBankBytes)) {
        auto installed = versionOf(english), translated = versionOf(text);
        if (installed != translated) {
            ll::logInfo(std::string(kBankFileName) + " is not the bank " + label + " translates" +
                        lost);
            return false;
        }
    }
    BankTables t;
    std::string problem;
    if (!readBank(*text, label, t, &problem) || t.numbers.empty()) {
        ll::logInfo(label + " " + (problem.empty() ? "has no usable question" : problem) + lost);
        return false;
    }
    out = std::move(t);
    return true;
}

}  // namespace

bool loadBank(const std::string& builtInAsset, BankTables& out) {
    return loadBankIn(builtInAsset, ll::strings().language(), out);
}

bool loadBankIn(const std::string& builtInAsset, const std::string& language, BankTables& out) {
    if (language != ll::Strings::kFallback && loadTranslatedBank(builtInAsset, language, out))
        return true;
    std::string problem;
    const std::string path = ll::files().persistentDataPath() + "/" + kBankFileName;
    std::optional<std::string> text = ll::files().readText(path, kMaxBankBytes);
    if (!text) {
        problem = ll::files().exists(path) ? "cannot be read" : "is missing";
    } else if (readBank(*text, kBankFileName, out, &problem)) {
        if (!out.numbers.empty()) return true;
        problem = "has no usable question";
    }
    ll::logInfo(std::string(kBankFileName) + " " + problem + "; using the built-in questions");
    std::string builtInProblem = "is missing";
    std::optional<std::string> builtIn;
    if (!builtInAsset.empty())
        builtIn = readJsonAsset(ll::Engine::current().assetDir(), builtInAsset);
    if (builtIn && readBank(*builtIn, builtInAsset, out, &builtInProblem)) return true;
    ll::logError("The built-in question bank " + builtInProblem);
    return false;
}

std::vector<ll::Sprite> pictureTable(const std::vector<std::string>& signs,
                                     const std::string& assetDir) {
    std::vector<ll::Sprite> table(signs.size());
    for (std::size_t i = 0; i < signs.size(); ++i) {
        if (signs[i].empty()) continue;
        std::string name = "signs/" + signs[i];
        if (name.find("..") == std::string::npos &&
            !ll::findAssetFile(assetDir, name, "picture").empty())
            table[i].name = name;
        else
            ll::logInfo("Question " + std::to_string(i) + ": no picture '" + name + "'");
    }
    return table;
}

std::vector<ll::Sprite> pictureTable(const ll::Json& bank, const std::string& assetDir) {
    if (!bank.is_object() || !bank.contains("data") || !bank["data"].is_array()) return {};
    std::vector<std::string> signs;
    for (const ll::Json& e : bank["data"])
        signs.push_back(e.is_object() ? optionalString(e, "sign") : std::string());
    return pictureTable(signs, assetDir);
}

std::optional<std::int64_t> bankVersion(const ll::Json& bank) {
    if (!bank.is_object()) return std::nullopt;
    auto it = bank.find("version");
    if (it == bank.end() || !it->is_number_integer()) return std::nullopt;
    const auto v = it->get<std::int64_t>();
    return v >= 1 ? std::optional<std::int64_t>(v) : std::nullopt;
}

std::optional<std::string> earlierBuiltInBank(const std::string& installed, const ll::Json& builtIn,
                                              const std::vector<std::string>& earlierHashes) {
    const auto builtInVersion = bankVersion(builtIn);
    if (!builtInVersion) return std::nullopt;
    if (auto j = ll::parseJson(installed, nullptr, false)) {
        if (auto v = bankVersion(*j)) {
            if (*v < *builtInVersion && j->contains("data") && (*j)["data"].is_array())
                return "version " + std::to_string(*v);
            return std::nullopt;
        }
    }
    const std::string hash = ll::sha256Hex(installed);
    if (std::find(earlierHashes.begin(), earlierHashes.end(), hash) != earlierHashes.end())
        return "an unversioned bank the app shipped, SHA-256 " + hash.substr(0, 12);
    return std::nullopt;
}

std::vector<TopicName> readTopics(const std::string& asset) {
    std::vector<TopicName> out;
    auto text = readLocalizedJsonAsset(ll::Engine::current().assetDir(), asset);
    auto j = text ? ll::parseJson(*text, nullptr, false) : std::nullopt;
    if (!j || !j->is_object() || !j->contains("topics") || !(*j)["topics"].is_array()) {
        ll::logError("The topic list '" + asset + "' cannot be read");
        return out;
    }
    for (const ll::Json& t : (*j)["topics"]) {
        if (!t.is_object()) continue;
        std::string id = optionalString(t, "id"), name = optionalString(t, "name");
        if (!id.empty()) out.push_back({id, name.empty() ? id : name});
    }
    return out;
}

std::optional<std::string> readJsonAsset(const std::string& assetDir, const std::string& name) {
    if (name.empty() || name.find("..") != std::string::npos || name.front() == '/')
        return std::nullopt;
    return ll::readFile(assetDir + "/" + name + ".json", kMaxBankBytes);
}

std::optional<std::string> readLocalizedJsonAsset(const std::string& assetDir,
                                                  const std::string& name) {
    const std::string& language = ll::strings().language();
    if (language != ll::Strings::kFallback) {
        if (auto text = readJsonAsset(assetDir, name + "." + language)) return text;
        static std::set<std::string> reported;
        if (reported.insert(language + "/" + name).second)
            ll::logInfo("No '" + language + "' version of " + name + "; shown in English");
    }
    return readJsonAsset(assetDir, name);
}

}  // namespace quiz
