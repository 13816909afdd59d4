#include "platform/core/strings.h"

#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"

#include <algorithm>
#include <filesystem>

namespace ll {

namespace {

// Tracked fields are texts: their codec needs no context.
class NoContext : public BindContext {
  public:
    Object* resolveObject(const std::string&) override { throw BindError("no scene here"); }
    Component* resolveComponent(const std::string&, const ClassInfo&) override {
        throw BindError("no scene here");
    }
    std::string resolveAsset(const std::string&, std::string_view) override {
        throw BindError("no assets here");
    }
    std::function<void(const Json&)> resolveBinding(const std::string&, ArgKind) override {
        throw BindError("no bindings here");
    }
};

}  // namespace

Strings::Strings(const std::string& assetDir) {
    if (assetDir.empty()) return;
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::path(assetDir) / "strings";
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().extension() != ".json") continue;
        std::string code = entry.path().stem().string();
        std::string err;
        auto text = readFile(entry.path().string(), 4u << 20);
        auto json = text ? parseJson(*text, &err) : std::nullopt;
        if (!json || !json->is_object() || !json->contains("strings") ||
            !(*json)["strings"].is_object()) {
            logError("Strings: " + entry.path().string() + " cannot be read" +
                     (err.empty() ? "" : " (" + err + ")") + "; its language is left out");
            continue;
        }
        auto& table = tables_[code];
        for (auto it = (*json)["strings"].begin(); it != (*json)["strings"].end(); ++it)
            if (it->is_string()) table[it.key()] = it->get<std::string>();
    }
    if (!tables_.contains(kFallback))
        logError("Strings: no English table (" + (dir / "en.json").string() + ")");
}

std::vector<std::string> Strings::languages() const {
    std::vector<std::string> out;
    if (tables_.contains(kFallback)) out.push_back(kFallback);
    for (auto& [code, t] : tables_)
        if (code != kFallback) out.push_back(code);
    return out;
}

bool Strings::hasLanguage(std::string_view code) const {
    return tables_.find(code) != tables_.end();
}

void Strings::setLanguage(const std::string& code) {
    std::string chosen = code;
    if (!hasLanguage(code)) {
        logError("Strings: no table for language '" + code + "'; texts stay in English");
        chosen = kFallback;
    }
    if (chosen == language_) return;
    language_ = chosen;
    logInfo("Texts in language " + language_);
    relocalize();
}

bool Strings::has(std::string_view key) const {
    auto t = tables_.find(kFallback);
    return t != tables_.end() && t->second.find(key) != t->second.end();
}

std::string Strings::text(std::string_view key) const {
    if (auto t = tables_.find(language_); t != tables_.end())
        if (auto s = t->second.find(key); s != t->second.end()) return s->second;
    auto report = [&](const std::string& line) {
        std::string id = language_ + '\x1f' + std::string(key);
        if (reported_.insert(id).second) logInfo(line);
    };
    if (auto t = tables_.find(kFallback); t != tables_.end())
        if (auto s = t->second.find(key); s != t->second.end()) {
            if (language_ != kFallback)
                report("Strings: no '" + language_ + "' text for '" + std::string(key) +
                       "'; shown in English");
            return s->second;
        }
    report("Strings: no text for '" + std::string(key) + "'");
    return std::string(key);
}

void Strings::track(Component& component, std::string field, std::string key, std::string shown) {
    std::erase_if(tracked_, [](const Tracked& t) { return t.component.expired(); });
    tracked_.push_back({component.ref(), std::move(field), std::move(key), std::move(shown)});
}

void Strings::whenChanged(Component& owner, std::function<void()> rewrite) {
    std::erase_if(listeners_, [](const Listener& l) { return l.owner.expired(); });
    listeners_.push_back({owner.ref(), std::move(rewrite)});
}

void Strings::relocalize() {
    NoContext none;
    std::erase_if(tracked_, [](const Tracked& t) { return t.component.expired(); });
    for (Tracked& t : tracked_) {
        Component* c = t.component.get();
        const FieldInfo* f = c ? c->classInfo().field(t.field) : nullptr;
        if (!f || !f->get || !f->set) continue;
        // A field a script has written since shows its own text: leave it.
        Json now = f->get(*c);
        if (!now.is_string() || now.get<std::string>() != t.shown) continue;
        t.shown = text(t.key);
        f->set(*c, Json(t.shown), none);
    }
    // A listener may add listeners: go over a copy.
    std::erase_if(listeners_, [](const Listener& l) { return l.owner.expired(); });
    auto listeners = listeners_;
    for (auto& l : listeners)
        if (!l.owner.expired()) l.rewrite();
}

std::string tr(std::string_view key) {
    return strings().text(key);
}

std::string tr(std::string_view key,
               std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    std::string text = strings().text(key);
    for (auto& [name, value] : values) {
        std::string mark = "{" + std::string(name) + "}";
        for (auto at = text.find(mark); at != std::string::npos;
             at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    }
    return text;
}

}  // namespace ll
