#include "platform/core/scene_loader.h"

#include "platform/core/files.h"
#include "platform/core/prefs.h"

#include <algorithm>
#include <filesystem>
#include <functional>

namespace ll {

std::string sceneFilePath(const std::string& assetDir, const std::string& name) {
    return assetDir + "/scenes/" + name + ".json";
}

std::string findAssetFile(const std::string& assetDir, const std::string& ref,
                          std::string_view kind) {
    static const char* pictures[] = {".svg", ".png", nullptr};
    static const char* sounds[] = {".wav", ".ogg", nullptr};
    const char** exts = kind == "sound" ? sounds : pictures;
    std::error_code ec;
    for (const char** e = exts; *e; ++e) {
        std::string path = assetDir + "/" + ref + *e;
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    return {};
}

namespace {

struct PendingComponent {
    Object* object;
    Component* component;
    const Json* json;
};

// Bounds on what a scene file may grow into.
constexpr int kMaxObjectDepth = 64;
constexpr std::size_t kMaxSceneObjects = 20000;
constexpr std::size_t kMaxTemplateDepth = 16;
constexpr std::size_t kMaxFilledText = 64u << 10;
constexpr std::size_t kMaxFilledBytes = 8u << 20;
// A scene file or an included part; the largest the app ships is under 1 MB.
constexpr std::size_t kMaxSceneFileBytes = 16u << 20;

class Loader : public BindContext {
  public:
    Loader(std::string file, std::string assetDir, Scene& scene, const Scene* survivors,
           Strings* strings, const Prefs* prefs)
        : file_(std::move(file)),
          assetDir_(std::move(assetDir)),
          scene_(scene),
          survivors_(survivors),
          strings_(strings),
          prefs_(prefs) {}

    void load(const Json& root) {
        if (!root.is_object()) fail("", "the file must hold one JSON object");
        for (auto it = root.begin(); it != root.end(); ++it) {
            if (it.key() != "objects" && it.key() != "templates" && it.key() != "scene" &&
                it.key() != "portraitLayout")
                fail("", "unknown key '" + it.key() + "'");
        }
        if (root.contains("templates")) {
            if (!root["templates"].is_object()) fail("", "'templates' must be an object");
            templates_ = &root["templates"];
        }
        if (!root.contains("objects") || !root["objects"].is_array())
            fail("", "'objects' must be a list of objects");
        // Pass 1: objects and components; pass 2: field values, which may
        // point anywhere in the scene.
        const Json& objects = root["objects"];
        for (std::size_t k = 0; k < objects.size(); ++k) build(objects[k], nullptr, 0, k, {});
        if (root.contains("portraitLayout")) portraitLayout(root["portraitLayout"]);
        for (auto& p : pending_) setFields(p);
    }

    // "portraitLayout": {"Canvas/panel/item": {"rect": {...}, "fontSize": N,
    // "shownIn": S}, ...}: the portrait layout of objects named by their
    // paths, in one place (a large screen's way of giving it): the rect's
    // keys over the object's portrait rect, its Text's portraitFontSize.
    void portraitLayout(const Json& layout) {
        if (!layout.is_object())
            fail("", "'portraitLayout' must map object paths to their portrait layout");
        for (auto it = layout.begin(); it != layout.end(); ++it) {
            const std::string where = "portraitLayout '" + it.key() + "'";
            Object* o = nullptr;
            try {
                o = resolveObject(it.key());
            } catch (const BindError& e) {
                fail(where, e.what());
            }
            if (!o) continue;  // under an object this run does not build
            if (!it->is_object()) fail(where, "expected {\"rect\": {...}, \"fontSize\": N}");
            for (auto k = it->begin(); k != it->end(); ++k) {
                if (k.key() == "rect") {
                    applyRect(o->portraitRect(), *k, where);
                } else if (k.key() == "fontSize") {
                    Component* text = o->getComponentByType("Text");
                    const FieldInfo* f =
                        text ? text->classInfo().field("portraitFontSize") : nullptr;
                    if (!f || !f->set) fail(where, "'fontSize' needs a Text on the object");
                    if (!k->is_number() || k->get<float>() <= 0)
                        fail(where, "'fontSize' expects a size above 0");
                    f->set(*text, *k, *this);
                } else if (k.key() == "shownIn") {
                    const std::string v = k->is_string() ? k->get<std::string>() : "";
                    if (v == "portrait")
                        o->setShownIn(Object::ShownIn::Portrait);
                    else if (v == "landscape")
                        o->setShownIn(Object::ShownIn::Landscape);
                    else if (v == "both")
                        o->setShownIn(Object::ShownIn::Both);
                    else
                        fail(where, "'shownIn' expects \"portrait\", \"landscape\" or \"both\"");
                } else {
                    fail(where, "unknown key '" + k.key() + "'");
                }
            }
        }
    }

    Object* resolveObject(const std::string& path) override {
        if (path.empty()) throw BindError("empty object path");
        if (Object* o = scene_.findPath(path)) return o;
        if (survivors_)
            if (Object* o = survivors_->findPath(path)) return o;
        // Under an object left unbuilt: an empty reference, not a broken one.
        for (const std::string& skipped : unbuilt_)
            if (path.size() > skipped.size() && path.starts_with(skipped) &&
                path[skipped.size()] == '/')
                return nullptr;
        throw BindError("no object at path '" + path + "'");
    }

    Component* resolveComponent(const std::string& path, const ClassInfo& type) override {
        Object* o = resolveObject(path);
        if (!o) return nullptr;
        if (auto* c = o->getComponentByType(type.name)) return c;
        throw BindError("object '" + path + "' has no " + type.name + " component");
    }

    std::string resolveAsset(const std::string& ref, std::string_view kind) override {
        if (ref.empty()) return ref;
        if (ref.find("..") != std::string::npos || ref.front() == '/')
            throw BindError("asset name '" + ref + "' must stay inside the asset folder");
        if (findAssetFile(assetDir_, ref, kind).empty())
            throw BindError(std::string("no ") + std::string(kind) + " asset '" + ref + "'");
        return ref;
    }

    std::function<void(const Json&)> resolveBinding(const std::string& binding,
                                                    ArgKind eventArg) override {
        auto dot = binding.find('.');
        if (dot == std::string::npos || dot == 0)
            throw BindError("binding '" + binding + "' must read Class.Operation");
        std::string cls = binding.substr(0, dot);
        std::string rest = binding.substr(dot + 1);
        std::optional<std::string> fixed;
        if (auto colon = rest.find(':'); colon != std::string::npos) {
            fixed = rest.substr(colon + 1);
            rest = rest.substr(0, colon);
        }
        const ClassInfo* info = Registry::instance().find(cls);
        if (!info) throw BindError("binding '" + binding + "': no class '" + cls + "'");
        const OpInfo* op = info->op(rest);
        if (!op)
            throw BindError("binding '" + binding + "': " + cls + " has no operation '" + rest +
                            "'");
        Component* target = findFirst(cls);
        if (!target) throw BindError("binding '" + binding + "': no " + cls + " in the scene");
        Json arg;
        if (fixed) {
            arg = parseArg(*fixed, op->arg, binding);
        } else if (op->arg != ArgKind::None && op->arg != eventArg) {
            throw BindError("binding '" + binding + "': the operation needs a value (" + cls + "." +
                            rest + ":value)");
        }
        Ref<Component> ref = target->ref();
        std::string opName = rest;
        bool hasFixed = fixed.has_value();
        return [ref, opName, arg, hasFixed](const Json& eventValue) {
            if (Component* c = ref.get()) invokeOp(*c, opName, hasFixed ? arg : eventValue);
        };
    }

  private:
    [[noreturn]] void fail(const std::string& objectPath, const std::string& what) {
        std::string msg = file_ + ": ";
        if (!objectPath.empty()) msg += "object '" + objectPath + "': ";
        throw SceneLoadError(msg + what);
    }

    static Json parseArg(const std::string& text, ArgKind kind, const std::string& binding) {
        try {
            switch (kind) {
                case ArgKind::None:
                    return Json();
                case ArgKind::Int: {
                    std::size_t used = 0;
                    int v = std::stoi(text, &used);
                    if (used != text.size()) break;
                    return v;
                }
                case ArgKind::Float: {
                    std::size_t used = 0;
                    double v = std::stod(text, &used);
                    if (used != text.size()) break;
                    return v;
                }
                case ArgKind::Bool:
                    if (text == "true") return true;
                    if (text == "false") return false;
                    break;
                case ArgKind::String:
                    return text;
            }
        } catch (const std::exception&) {
        }
        throw BindError("binding '" + binding + "': '" + text +
                        "' is not a value of the operation's kind");
    }

    Component* findFirst(const std::string& cls) {
        for (auto* c : created_)
            if (c->typeName() == cls) return c;
        if (survivors_) {
            Component* found = nullptr;
            for (auto& root : survivors_->roots()) {
                forEachObject(*root, [&](Object& o) {
                    if (found) return;
                    if (auto* c = o.getComponentByType(cls)) found = c;
                });
            }
            return found;
        }
        return nullptr;
    }

    // Templates of the file first, then the shared ones of scenes/parts/.
    const Json* findTemplate(const std::string& name) {
        if (templates_ && templates_->contains(name)) return &(*templates_)[name];
        if (!sharedLoaded_) {
            sharedLoaded_ = true;
            shared_ = Json::object();
            std::vector<std::string> files;
            std::error_code ec;
            for (auto& e : std::filesystem::directory_iterator(assetDir_ + "/scenes/parts", ec))
                if (e.path().extension() == ".json") files.push_back(e.path().string());
            std::sort(files.begin(), files.end());
            for (const std::string& path : files) {
                auto text = readFile(path, kMaxSceneFileBytes);
                std::string err;
                auto json = text ? parseJson(*text, &err) : std::nullopt;
                if (!json || !json->is_object() || !json->contains("templates") ||
                    !(*json)["templates"].is_object())
                    throw SceneLoadError(path + ": must hold {\"templates\": {...}}" +
                                         (err.empty() ? "" : ": " + err));
                for (auto it = (*json)["templates"].begin(); it != (*json)["templates"].end();
                     ++it) {
                    if (shared_.contains(it.key()))
                        throw SceneLoadError(path + ": template '" + it.key() +
                                             "' is also in another file of scenes/parts/");
                    shared_[it.key()] = *it;
                }
            }
        }
        if (shared_.is_object() && shared_.contains(name)) return &shared_[name];
        return nullptr;
    }

    // ${name} in one text filled from vars, in a single pass: a filled-in
    // value is never read for further ${...}, so nothing expands itself.
    std::string fill(const std::string& s, const Json& vars, const std::string& tpl,
                     const std::string& where, const std::string& field) {
        const std::string in = field.empty() ? "" : " in '" + field + "'";
        std::string out;
        std::size_t pos = 0;
        for (;;) {
            auto open = s.find("${", pos);
            if (open == std::string::npos) break;
            auto close = s.find('}', open + 2);
            std::string name = s.substr(
                open + 2, close == std::string::npos ? std::string::npos : close - open - 2);
            auto it = close == std::string::npos ? vars.end() : vars.find(name);
            if (it == vars.end())
                fail(where, "template '" + tpl + "' needs a value for ${" + name +
                                (close == std::string::npos ? "" : "}") + in);
            out.append(s, pos, open - pos);
            out += it->is_string() ? it->get_ref<const std::string&>() : dumpJson(*it);
            pos = close + 1;
            if (out.size() > kMaxFilledText)
                fail(where, "template '" + tpl + "': a filled-in text grows past " +
                                std::to_string(kMaxFilledText) + " bytes" + in);
        }
        if (pos == 0) return s;
        out.append(s, pos);
        filledBytes_ += out.size();
        if (filledBytes_ > kMaxFilledBytes)
            fail(where, "templates fill in more than " + std::to_string(kMaxFilledBytes) +
                            " bytes of text (templates that expand each other?)");
        return out;
    }

    // `field` names the key whose value is being filled, for messages.
    Json fillAll(const Json& j, const Json& vars, const std::string& tpl, const std::string& where,
                 const std::string& field = "") {
        if (j.is_string()) return fill(j.get_ref<const std::string&>(), vars, tpl, where, field);
        if (j.is_array()) {
            Json out = Json::array();
            for (auto& e : j) out.push_back(fillAll(e, vars, tpl, where, field));
            return out;
        }
        if (j.is_object()) {
            Json out = Json::object();
            for (auto it = j.begin(); it != j.end(); ++it)
                out[fill(it.key(), vars, tpl, where, field)] =
                    fillAll(*it, vars, tpl, where, it.key());
            return out;
        }
        return j;
    }

    // An object entry as built: the entry itself, or the copy of its
    // template filled in and merged with it.
    struct Expanded {
        const Json* entry = nullptr;
        Json merged;
        std::string tpl;              // the template used, empty for none
        std::size_t tplChildren = 0;  // how many of the children came from it
        const Json& object() const { return tpl.empty() ? *entry : merged; }
    };

    Expanded expand(const Json& o, const std::string& where,
                    const std::vector<std::string>& chain) {
        if (!o.is_object()) fail(where, "an object entry must be a JSON object");
        if (!o.contains("use")) return {&o, {}, {}, 0};
        if (!o["use"].is_string()) fail(where, "'use' must name a template");
        std::string name = o["use"].get<std::string>();
        if (std::find(chain.begin(), chain.end(), name) != chain.end()) {
            std::string path;
            for (auto& t : chain) path += t + " → ";
            fail(where, "template '" + name + "' uses itself (" + path + name + ")");
        }
        if (chain.size() >= kMaxTemplateDepth)
            fail(where, "templates are used inside each other more than " +
                            std::to_string(kMaxTemplateDepth) + " deep");
        const Json* tpl = findTemplate(name);
        if (!tpl) fail(where, "no template '" + name + "' in the file or in scenes/parts/");
        if (!tpl->is_object()) fail(where, "template '" + name + "' must be a JSON object");
        // A template's own "vars" are defaults for the object's.
        Json vars =
            tpl->contains("vars") && (*tpl)["vars"].is_object() ? (*tpl)["vars"] : Json::object();
        if (o.contains("vars") && !o["vars"].is_object()) fail(where, "'vars' must be an object");
        if (o.contains("vars"))
            for (auto it = o["vars"].begin(); it != o["vars"].end(); ++it) vars[it.key()] = *it;
        for (auto it = vars.begin(); it != vars.end(); ++it)
            if (it.key().empty() || it.key().find_first_of("${}") != std::string::npos)
                fail(where, "'vars': '" + it.key() + "' is not a variable name");
        Json body = *tpl;
        body.erase("vars");
        Json merged = fillAll(body, vars, name, where);
        if (merged.contains("use")) fail(where, "templates cannot use other templates");
        std::size_t tplChildren = merged.contains("children") && merged["children"].is_array()
                                      ? merged["children"].size()
                                      : 0;
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (it.key() == "use" || it.key() == "vars") continue;
            if (it.key() == "rect" && merged.contains("rect") && merged["rect"].is_object() &&
                it->is_object()) {
                for (auto r = it->begin(); r != it->end(); ++r) merged["rect"][r.key()] = *r;
            } else if (it.key() == "portrait" && merged.contains("portrait") &&
                       merged["portrait"].is_object() && merged["portrait"].contains("rect") &&
                       merged["portrait"]["rect"].is_object() && it->is_object() &&
                       it->contains("rect") && (*it)["rect"].is_object()) {
                // So is the portrait rect, key by key.
                for (auto r = (*it)["rect"].begin(); r != (*it)["rect"].end(); ++r)
                    merged["portrait"]["rect"][r.key()] = *r;
            } else if ((it.key() == "children" || it.key() == "components") &&
                       merged.contains(it.key()) && it->is_array() && merged[it.key()].is_array()) {
                // An instance adds its own children and components after the template's.
                for (auto& ch : *it) merged[it.key()].push_back(ch);
            } else {
                if (it.key() == "children") tplChildren = 0;
                merged[it.key()] = *it;
            }
        }
        return {nullptr, std::move(merged), name, tplChildren};
    }

    static Vec2 vec2(const Json& j, const std::function<void(const std::string&)>& bad) {
        if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number())
            bad("expected [x, y]");
        return {j[0].get<float>(), j[1].get<float>()};
    }
    static Vec3 vec3(const Json& j, const std::function<void(const std::string&)>& bad) {
        if (!j.is_array() || j.size() != 3) bad("expected [x, y, z]");
        for (auto& e : j)
            if (!e.is_number()) bad("expected [x, y, z]");
        return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
    }

    void applyRect(RectTransform& rt, const Json& r, const std::string& where) {
        if (!r.is_object()) fail(where, "'rect' must be an object");
        for (auto it = r.begin(); it != r.end(); ++it) {
            auto bad = [&](const std::string& m) { fail(where, "rect '" + it.key() + "': " + m); };
            const std::string& k = it.key();
            if (k == "anchor")
                rt.anchorMin = rt.anchorMax = vec2(*it, bad);
            else if (k == "anchorMin")
                rt.anchorMin = vec2(*it, bad);
            else if (k == "anchorMax")
                rt.anchorMax = vec2(*it, bad);
            else if (k == "pivot")
                rt.pivot = vec2(*it, bad);
            else if (k == "pos")
                rt.anchoredPosition = vec2(*it, bad);
            else if (k == "size")
                rt.sizeDelta = vec2(*it, bad);
            else if (k == "stretch") {
                if (!it->is_boolean()) bad("expected true or false");
                if (it->get<bool>()) {
                    rt.anchorMin = {0, 0};
                    rt.anchorMax = {1, 1};
                    rt.sizeDelta = {0, 0};
                }
            } else {
                bad("unknown rect key");
            }
        }
    }

    // How an object not built yet is named in a message.
    static std::string label(const Json& raw, const std::string& parentPath, std::size_t index) {
        std::string own = raw.is_object() && raw.contains("name") && raw["name"].is_string()
                              ? raw["name"].get<std::string>()
                              : "(entry " + std::to_string(index + 1) + ")";
        return parentPath.empty() ? own : parentPath + "/" + own;
    }

    // {"include": "parts/tracks.json"} in a list of objects stands for the
    // objects of that file (under scenes/), built in its place. The file
    // holds {"objects": [...]} and uses the shared templates.
    void include(const Json& entry, Object* parent, int depth,
                 const std::vector<std::string>& chain) {
        std::string parentPath = parent ? parent->path() : "(root)";
        const Json& ref = entry["include"];
        if (entry.size() != 1 || !ref.is_string() || ref.get<std::string>().empty())
            fail(parentPath, "an include is {\"include\": \"parts/<file>.json\"} and nothing else");
        std::string name = ref.get<std::string>();
        if (name.find("..") != std::string::npos || name.front() == '/')
            fail(parentPath, "include '" + name + "' must stay inside the scenes folder");
        if (++includeDepth_ > 4) fail(parentPath, "includes nest too deeply at '" + name + "'");
        std::string path = assetDir_ + "/scenes/" + name;
        ReadFailure why{};
        auto text = readFile(path, kMaxSceneFileBytes, &why);
        if (!text)
            fail(parentPath, why == ReadFailure::Missing ? "no scene part '" + name + "'"
                                                         : "scene part '" + name + "' " +
                                                               describe(why, kMaxSceneFileBytes));
        std::string err;
        auto json = parseJson(*text, &err);
        if (!json) fail(parentPath, "scene part '" + name + "' is not valid JSON: " + err);
        if (!json->is_object() || !json->contains("objects") || !(*json)["objects"].is_array() ||
            json->size() != 1)
            fail(parentPath, "scene part '" + name + "' must hold {\"objects\": [...]} only");
        included_.push_back(std::make_unique<Json>(std::move(*json)));
        std::string outer = file_;
        file_ = path;
        const Json& objects = (*included_.back())["objects"];
        for (std::size_t k = 0; k < objects.size(); ++k) build(objects[k], parent, depth, k, chain);
        file_ = outer;
        --includeDepth_;
    }

    // `passing`: the entry lies in a template's filled-in copy, gone once
    // its object is built; entries of the files stay until the fields are set.
    void build(const Json& raw, Object* parent, int depth, std::size_t index,
               const std::vector<std::string>& chain, bool passing = false) {
        if (raw.is_object() && raw.contains("include")) return include(raw, parent, depth, chain);
        std::string parentPath = parent ? parent->path() : "";
        if (depth > kMaxObjectDepth) fail(parentPath, "objects nest too deeply");
        if (++objectCount_ > kMaxSceneObjects)
            fail(parentPath, "the scene has more than " + std::to_string(kMaxSceneObjects) +
                                 " objects (templates that expand each other?)");
        Expanded ex = expand(raw, label(raw, parentPath, index), chain);
        const Json& o = ex.object();
        passing = passing || !ex.tpl.empty();
        if (!o.contains("name") || !o["name"].is_string() || o["name"].get<std::string>().empty())
            fail(label(raw, parentPath, index), "every object needs a \"name\"");
        auto obj = std::make_shared<Object>(o["name"].get<std::string>());
        Object* raw_ = parent ? parent->addChild(obj).get() : scene_.addRoot(obj);
        std::string where = raw_->path();
        if (o.contains("buildIf") && !buildIf(o["buildIf"], where)) {
            // An empty object of that name keeps its place among its siblings.
            unbuilt_.push_back(where);
            return;
        }
        for (auto it = o.begin(); it != o.end(); ++it) {
            const std::string& k = it.key();
            auto bad = [&](const std::string& m) { fail(where, "'" + k + "': " + m); };
            if (k == "name" || k == "children" || k == "components" || k == "buildIf" ||
                k == "portrait")
                continue;
            if (k == "active") {
                if (!it->is_boolean()) bad("expected true or false");
                raw_->setActive(it->get<bool>());
            } else if (k == "tag") {
                if (!it->is_string()) bad("expected a text");
                raw_->setTag(it->get<std::string>());
            } else if (k == "rect") {
                applyRect(raw_->rect(), *it, where);
            } else if (k == "shownIn") {
                const std::string v = it->is_string() ? it->get<std::string>() : "";
                if (v == "portrait")
                    raw_->setShownIn(Object::ShownIn::Portrait);
                else if (v == "landscape")
                    raw_->setShownIn(Object::ShownIn::Landscape);
                else if (v != "both")
                    bad("expected \"portrait\", \"landscape\" or \"both\"");
            } else if (k == "position") {
                raw_->transform().position = vec3(*it, bad);
            } else if (k == "rotation") {
                raw_->transform().rotation = vec3(*it, bad);
            } else if (k == "scale") {
                raw_->transform().scale = vec3(*it, bad);
            } else {
                bad("unknown object key");
            }
        }
        // The portrait layout's rect: the object's own with these keys over it.
        if (o.contains("portrait")) {
            const Json& p = o["portrait"];
            if (!p.is_object() || p.size() != 1 || !p.contains("rect"))
                fail(where, "'portrait' is {\"rect\": {...}}, the rect of the portrait layout");
            RectTransform own = raw_->landscapeRect();
            raw_->portraitRect() = own;
            applyRect(raw_->portraitRect(), p["rect"], where + " (portrait)");
        }
        if (o.contains("components")) {
            if (!o["components"].is_array()) fail(where, "'components' must be a list");
            for (auto& c : o["components"]) {
                if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
                    fail(where, "every component needs a \"type\"");
                std::string type = c["type"].get<std::string>();
                const ClassInfo* info = Registry::instance().find(type);
                if (!info) fail(where, "unknown component type '" + type + "'");
                Component* comp = raw_->addComponent(info->make());
                created_.push_back(comp);
                // Fields are set once every object is built: a component of
                // a template's copy keeps a copy of its own.
                const Json* fields = &c;
                if (passing) {
                    componentJson_.push_back(std::make_unique<Json>(c));
                    fields = componentJson_.back().get();
                }
                pending_.push_back({raw_, comp, fields});
            }
        }
        if (o.contains("children")) {
            if (!o["children"].is_array()) fail(where, "'children' must be a list");
            std::vector<std::string> inner = chain;
            if (!ex.tpl.empty()) inner.push_back(ex.tpl);
            const Json& kids = o["children"];
            for (std::size_t k = 0; k < kids.size(); ++k)
                build(kids[k], raw_, depth + 1, k, k < ex.tplChildren ? inner : chain, passing);
        }
    }

    // {"pref": KEY, "is": N}: built when the preference KEY holds N (an
    // absent one reads 0). Without a preference store every object is built.
    bool buildIf(const Json& c, const std::string& where) {
        if (!c.is_object() || c.size() != 2 || !c.contains("pref") || !c["pref"].is_string() ||
            !c.contains("is") || !c["is"].is_number_integer())
            fail(where, "'buildIf' is {\"pref\": \"<key>\", \"is\": <whole number>}");
        if (!prefs_) return true;
        return prefs_->getInt(c["pref"].get<std::string>(), 0) == c["is"].get<std::int64_t>();
    }

    void setFields(const PendingComponent& p) {
        std::string where = p.object->path();
        const ClassInfo& info = p.component->classInfo();
        for (auto it = p.json->begin(); it != p.json->end(); ++it) {
            if (it.key() == "type") continue;
            if (it.key() == "enabled") {
                if (!it->is_boolean())
                    fail(where, "component " + info.name + ": 'enabled' expects true or false");
                p.component->setEnabled(it->get<bool>());
                continue;
            }
            const FieldInfo* f = info.field(it.key());
            if (!f || !f->set)
                fail(where, "component " + info.name + ": no field '" + it.key() + "'");
            // "@key" names a string; "@@" is a literal "@".
            const Json* value = &*it;
            Json named;
            std::string key;
            if (it->is_string() && it->get_ref<const std::string&>().starts_with('@')) {
                const auto& s = it->get_ref<const std::string&>();
                if (s.starts_with("@@")) {
                    named = s.substr(1);
                } else {
                    key = s.substr(1);
                    if (!strings().has(key))
                        fail(where, "component " + info.name + ": field '" + it.key() +
                                        "': no string '" + key + "' in strings/en.json");
                    named = strings().text(key);
                }
                value = &named;
            }
            try {
                f->set(*p.component, *value, *this);
                if (!key.empty())
                    strings().track(*p.component, it.key(), key, named.get<std::string>());
            } catch (const SceneLoadError&) {
                throw;
            } catch (const BindError& e) {
                fail(where, "component " + info.name + ": field '" + it.key() + "': " + e.what());
            } catch (const std::exception& e) {
                fail(where, "component " + info.name + ": field '" + it.key() + "': " + e.what());
            }
        }
    }

    Strings& strings() {
        if (!strings_) {
            own_ = std::make_unique<Strings>(assetDir_);
            strings_ = own_.get();
        }
        return *strings_;
    }

    std::string file_, assetDir_;
    Scene& scene_;
    const Scene* survivors_;
    Strings* strings_;
    std::unique_ptr<Strings> own_;
    const Json* templates_ = nullptr;
    bool sharedLoaded_ = false;
    Json shared_;
    std::vector<Component*> created_;
    std::vector<std::unique_ptr<Json>> componentJson_;
    std::vector<PendingComponent> pending_;
    std::size_t objectCount_ = 0;
    std::size_t filledBytes_ = 0;
    std::vector<std::unique_ptr<Json>> included_;
    int includeDepth_ = 0;
    const Prefs* prefs_;
    std::vector<std::string> unbuilt_;  // paths of the objects left unbuilt
};

}  // namespace

std::unique_ptr<Scene> loadSceneText(const std::string& text, const std::string& fileLabel,
                                     const std::string& name, const std::string& assetDir,
                                     const Scene* survivors, Strings* strings, const Prefs* prefs) {
    std::string err;
    auto json = parseJson(text, &err);
    if (!json) throw SceneLoadError(fileLabel + ": not valid JSON: " + err);
    auto scene = std::make_unique<Scene>(name);
    Loader loader(fileLabel, assetDir, *scene, survivors, strings, prefs);
    try {
        loader.load(*json);
    } catch (const BindError&) {
        throw;
    } catch (const std::exception& e) {
        throw SceneLoadError(fileLabel + ": " + e.what());
    }
    return scene;
}

std::unique_ptr<Scene> loadSceneFile(const std::string& assetDir, const std::string& name,
                                     const Scene* survivors, Strings* strings, const Prefs* prefs) {
    std::string path = sceneFilePath(assetDir, name);
    ReadFailure why{};
    auto text = readFile(path, kMaxSceneFileBytes, &why);
    if (!text)
        throw SceneLoadError(path +
                             (why == ReadFailure::Missing
                                  ? ": no such scene file"
                                  : ": the scene file " + describe(why, kMaxSceneFileBytes)));
    return loadSceneText(*text, path, name, assetDir, survivors, strings, prefs);
}

}  // namespace ll
