#include "quiz/BankFile.h"

#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/scene_loader.h"

namespace quiz {
namespace {

// Every value is read as text: strings as they are, numbers and booleans in
// their JSON form; anything else is not a text.
std::optional<std::string> asText(const ll::Json& j) {
    if (j.is_string()) return j.get<std::string>();
    if (j.is_number() || j.is_boolean()) return j.dump();
    return std::nullopt;
}

// Why entry `e` cannot be used, or empty when it can.
std::string fillEntry(const ll::Json& e, std::size_t i, BankTables& t) {
    if (!e.is_object()) return "not an object";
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
    for (auto* table : {&out.Question, &out.answer, &out.Option1, &out.Option2, &out.Option3})
        table->assign(n, std::string());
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

std::vector<ll::Sprite> pictureTable(const ll::Json& bank, const std::string& assetDir) {
    std::vector<ll::Sprite> table;
    if (!bank.is_object() || !bank.contains("data") || !bank["data"].is_array()) return table;
    const ll::Json& data = bank["data"];
    table.resize(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        const ll::Json& e = data[i];
        if (!e.is_object() || !e.contains("sign") || !e["sign"].is_string()) continue;
        std::string name = "signs/" + e["sign"].get<std::string>();
        if (name.find("..") == std::string::npos &&
            !ll::findAssetFile(assetDir, name, "picture").empty())
            table[i].name = name;
        else
            ll::logInfo("Question " + std::to_string(i) + ": no picture '" + name + "'");
    }
    return table;
}

std::optional<std::string> readJsonAsset(const std::string& assetDir, const std::string& name) {
    if (name.empty() || name.find("..") != std::string::npos || name.front() == '/')
        return std::nullopt;
    return ll::readFile(assetDir + "/" + name + ".json", 16u << 20);
}

}  // namespace quiz
