#include "players/common/driver.h"

#include "platform/ads/test_ads.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/core/pose.h"
#include "platform/core/random.h"
#include "platform/core/scenes.h"
#include "platform/physics/physics.h"
#include "platform/ui/widgets.h"
#include "platform/vehicle/car_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace ll {

namespace {
// What a field written by the driver may refer to: objects of the loaded scenes.
class FieldContext : public BindContext {
  public:
    explicit FieldContext(SceneManager& scenes) : scenes_(scenes) {}
    Object* resolveObject(const std::string& path) override {
        if (Object* o = scenes_.findPath(path)) return o;
        throw BindError("no object at path '" + path + "'");
    }
    Component* resolveComponent(const std::string& path, const ClassInfo& type) override {
        Object* o = resolveObject(path);
        if (Component* c = o->getComponentByType(type.name)) return c;
        throw BindError("object '" + path + "' has no " + type.name + " component");
    }
    std::string resolveAsset(const std::string& ref, std::string_view) override { return ref; }
    std::function<void(const Json&)> resolveBinding(const std::string&, ArgKind) override {
        throw BindError("the driver does not bind controls");
    }

  private:
    SceneManager& scenes_;
};

Json fail(const std::string& error) {
    return {{"ok", false}, {"error", error}};
}
Json okay() {
    return {{"ok", true}};
}

// A whole number in [lo, hi] under `key`, the fallback when it is absent.
std::optional<long long> wholeNumber(const Json& cmd, const char* key, long long fallback,
                                     long long lo, long long hi, std::string* error) {
    auto it = cmd.find(key);
    if (it == cmd.end()) return fallback;
    std::optional<long long> v;
    if (it->is_number_unsigned()) {
        auto u = it->get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(hi)) v = static_cast<long long>(u);
    } else if (it->is_number_integer()) {
        auto i = it->get<std::int64_t>();
        if (i >= lo && i <= hi) v = i;
    }
    if (!v)
        *error = std::string("\"") + key + "\" must be a whole number from " + std::to_string(lo) +
                 " to " + std::to_string(hi);
    return v;
}

Json vec(Vec3 v) {
    return {v.x, v.y, v.z};
}
// [x, y, z] into *out; false when the value is something else.
// Three numbers, each within ±limit (which also keeps out what a float
// cannot hold: 1e308 read as infinity).
bool readVec(const Json& j, Vec3* out, double limit) {
    if (!j.is_array() || j.size() != 3) return false;
    for (auto& e : j)
        if (!e.is_number() || !(std::fabs(e.get<double>()) <= limit)) return false;
    *out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
    return true;
}

// The driver places things within the world: far past its tracks and yards,
// and within what a body's pose and speed can hold.
constexpr double kMaxWorldCoordinate = 10000;  // metres
constexpr double kMaxDegrees = 36000;
constexpr double kMaxSpeed = 1000;  // metres a second
std::string within(const char* what, double limit, const char* unit) {
    return std::string("\"") + what + "\" must be [x, y, z], each from -" +
           std::to_string(static_cast<long long>(limit)) + " to " +
           std::to_string(static_cast<long long>(limit)) + unit;
}
}  // namespace

Driver::Driver(Engine& engine, double frameTime) : engine_(engine), frameTime_(frameTime) {
    runFrame = [this](double dt) { engine_.frame(dt); };
}

std::string Driver::step(long long frames) {
    std::string error;
    for (long long i = 0; i < frames && !engine_.app().quitRequested(); ++i) {
        try {
            if (screen_) {
                const Screen& s = *screen_;
                setUiFrame(uiFrameFor(s.width, s.height, hasPortraitLayout(engine_.scenes()),
                                      s.insets[0], s.insets[1], s.insets[2], s.insets[3]));
            }
            runFrame(frameTime_);
        } catch (const std::exception& e) {
            engine_.noteError(std::string("the frame stopped on an error: ") + e.what());
        } catch (...) {
            engine_.noteError("the frame stopped on an error");
        }
    }
    auto errors = engine_.takeErrors();
    if (!errors.empty()) {
        error = errors.front();
        if (errors.size() > 1)
            error += " (and " + std::to_string(errors.size() - 1) + " more errors in the log)";
    }
    return error;
}

bool Driver::pointerTarget(const Json& cmd, Vec2* at, std::string* error) {
    auto point = [](const Json& j, Vec2* out) {
        if (!j.is_array() || j.size() != 2) return false;
        for (auto& e : j)
            if (!e.is_number() || !(std::fabs(e.get<double>()) <= kMaxCoordinate)) return false;
        *out = {j[0].get<float>(), j[1].get<float>()};
        return true;
    };
    const std::string range = std::to_string(static_cast<int>(kMaxCoordinate));
    if (cmd.contains("at")) {
        if (cmd.contains("path")) {
            *error = "give \"at\" or \"path\", not both";
            return false;
        }
        if (!point(cmd["at"], at)) {
            *error =
                "\"at\" must be [x, y] in reference units, each from -" + range + " to " + range;
            return false;
        }
    } else if (cmd.contains("path")) {
        Object* o = resolve(cmd, error);
        if (!o) return false;
        *at = layoutRect(*o).center();
    }
    if (cmd.contains("offset")) {
        Vec2 d;
        if (!point(cmd["offset"], &d)) {
            *error = "\"offset\" must be [dx, dy] in reference units, each from -" + range +
                     " to " + range;
            return false;
        }
        *at = *at + d;
    }
    return true;
}

Object* Driver::resolve(const Json& cmd, std::string* error) {
    if (!cmd.contains("path") || !cmd["path"].is_string()) {
        *error = "\"path\" is required";
        return nullptr;
    }
    std::string path = cmd["path"].get<std::string>();
    if (Object* exact = engine_.scenes().findPath(path)) return exact;
    auto found = engine_.scenes().findAll(path);
    if (found.empty()) {
        *error = "no object matches " + path;
        return nullptr;
    }
    if (found.size() > 1) {
        // Prefer the one object that is showing, if there is exactly one.
        Object* active = nullptr;
        int count = 0;
        for (Object* o : found)
            if (o->activeInHierarchy()) {
                active = o;
                ++count;
            }
        if (count == 1) return active;
        std::string list;
        for (Object* o : found) list += (list.empty() ? "" : ", ") + o->path();
        *error = path + " is ambiguous: " + list;
        return nullptr;
    }
    return found.front();
}

Json Driver::describe(Object& o) {
    Json j = {{"path", o.path()},
              {"active", o.activeInHierarchy()},
              {"activeSelf", o.activeSelf()},
              {"tag", o.tag()}};
    Json comps = Json::array();
    for (auto& c : o.components()) comps.push_back(std::string(c->typeName()));
    j["components"] = comps;
    if (auto* t = o.getComponent<Text>()) {
        j["text"] = t->text;
        j["color"] = "#" + toHexRGBA(t->color);
    }
    if (auto* img = o.getComponent<Image>()) {
        j["sprite"] = img->sprite.name.empty() ? Json() : Json(img->sprite.name);
        j["color"] = "#" + toHexRGBA(img->color);
    }
    if (auto* raw = o.getComponent<RawImage>()) {
        j["sprite"] = raw->texture.name.empty() ? Json() : Json(raw->texture.name);
        j["color"] = "#" + toHexRGBA(raw->color);
    }
    if (auto* s = o.getComponent<Selectable>()) j["interactable"] = s->interactable;
    if (auto* t = o.getComponent<Toggle>()) j["isOn"] = t->isOn;
    if (auto* sb = o.getComponent<Scrollbar>()) j["value"] = sb->value;
    if (auto* a = o.getComponent<AudioSource>())
        j["audio"] = {
            {"enabled", a->enabled()}, {"playing", a->isPlaying()}, {"clip", a->clip.name}};
    if (auto* an = o.getComponent<Animation>()) j["animation"] = an->playing;
    j["position"] = vec(o.transform().position);
    j["rotation"] = vec(o.transform().rotation);
    Rigidbody* body = attachedRigidbody(o);
    j["velocity"] = vec(body ? body->velocity() : Vec3{});
    if (body) j["speed"] = body->speed();
    if (auto* car = o.getComponent<CarController>()) {
        j["gear"] = std::string(gearName(car->gear()));
        j["speedKmh"] = car->speedKmh();
        j["steerAngle"] = car->steerAngle();
    }
    if (auto* wheel = o.getComponent<SteeringWheel>()) j["value"] = wheel->value;
    if (o.hasRect()) {
        Rect r = layoutRect(o);
        j["rect"] = {r.x, r.y, r.w, r.h};
    }
    Json kids = Json::array();
    for (auto& c : o.children()) kids.push_back(c->name());
    j["children"] = kids;
    return j;
}

Component* Driver::findScript(const std::string& type) {
    Component* found = nullptr;
    auto search = [&](Object& o) {
        for (auto& comp : o.components())
            if (!found && comp->typeName() == type) found = comp.get();
    };
    if (auto* s = engine_.scenes().activeScene())
        for (auto& r : s->roots()) forEachObject(*r, search);
    for (auto& r : engine_.scenes().persistent().roots()) forEachObject(*r, search);
    return found;
}

Json Driver::ads(const Json& cmd) {
    AdProvider& provider = engine_.ads();
    auto* test = dynamic_cast<TestAdProvider*>(&provider);
    if (cmd.contains("set")) {
        if (!test) return fail(std::string("the ") + provider.name() + " provider has no settings");
        const Json& set = cmd["set"];
        if (!set.is_object()) return fail("\"set\" must be an object");
        std::vector<AdFormat> formats;
        if (cmd.contains("format")) {
            auto f = cmd["format"].is_string() ? adFormatByName(cmd["format"].get<std::string>())
                                               : std::nullopt;
            if (!f) return fail("format must be interstitial, rewarded, banner, native or second");
            formats.push_back(*f);
        } else {
            for (int i = 0; i < kAdFormats; ++i) formats.push_back(static_cast<AdFormat>(i));
        }
        for (auto it = set.begin(); it != set.end(); ++it) {
            const std::string& key = it.key();
            bool share = key == "fillRate" || key == "showFailRate";
            if (!share && key != "loadDelay" && key != "videoSeconds")
                return fail("no ad setting " + key +
                            " (fillRate, loadDelay, showFailRate, videoSeconds)");
            double v = it->is_number() ? it->get<double>() : -1;
            if (v < 0 || (share && v > 1))
                return fail(key + (share ? " must be from 0 to 1" : " must not be negative"));
            if (key == "videoSeconds") test->videoSeconds = v;
            for (AdFormat f : formats) {
                if (key == "fillRate") test->behaviour(f).fillRate = v;
                if (key == "loadDelay") test->behaviour(f).loadDelay = v;
                if (key == "showFailRate") test->behaviour(f).showFailRate = v;
            }
        }
    }
    Json shows = Json::array();
    for (auto& s : provider.shows()) shows.push_back({{"format", s.format}, {"unitId", s.unitId}});
    Json answer = {
        {"ok", true}, {"provider", provider.name()}, {"appId", provider.appId()}, {"shows", shows}};
    if (test) {
        Json loaded = Json::object();
        for (int i = 0; i < kAdFormats; ++i) {
            auto f = static_cast<AdFormat>(i);
            if (f != AdFormat::Native) loaded[adFormatName(f)] = test->loaded(f);
        }
        answer["loaded"] = loaded;
        answer["showing"] = test->showing().empty() ? Json() : Json(test->showing());
        answer["videoLeft"] = test->videoLeft();
    }
    return answer;
}

Json Driver::lineTooLong() {
    return {{"ok", false},
            {"error", "the line is longer than " + std::to_string(kMaxLineBytes) +
                          " bytes; it is not read"}};
}

Json Driver::handleLine(const std::string& line) {
    if (line.size() > kMaxLineBytes) return lineTooLong();
    std::string err;
    auto cmd = parseJson(line, &err, false);
    if (!cmd) return fail("not a JSON object: " + err);
    if (!cmd->is_object()) return fail("not a JSON object");
    return handle(*cmd);
}

std::string Driver::answerLine(const std::string& line) {
    return dumpJson(handleLine(line));
}

Json Driver::handle(const Json& cmd) {
    try {
        return run(cmd);
    } catch (const Json::exception& e) {
        return fail(std::string("bad command: ") + e.what());
    } catch (const std::exception& e) {
        return fail(std::string("the command stopped on an error: ") + e.what());
    }
}

Json Driver::run(const Json& cmd) {
    {
        if (!cmd.contains("cmd") || !cmd["cmd"].is_string()) return fail("\"cmd\" is required");
        const std::string c = cmd["cmd"].get<std::string>();
        std::string err;

        if (c == "step") {
            auto n = wholeNumber(cmd, "frames", 1, 0, kMaxFrames, &err);
            if (!n) return fail(err);
            err = step(*n);
            return err.empty() ? okay() : fail(err);
        }
        if (c == "wait") {
            double s = 0;
            if (cmd.contains("seconds")) {
                const Json& v = cmd["seconds"];
                if (!v.is_number() || !(v.get<double>() >= 0) ||
                    v.get<double>() > kMaxFrames * frameTime_)
                    return fail("\"seconds\" must be a number from 0 to " +
                                std::to_string(static_cast<long long>(kMaxFrames * frameTime_)));
                s = v.get<double>();
            }
            err = step(static_cast<long long>(std::ceil(s / frameTime_ - 1e-9)));
            return err.empty() ? okay() : fail(err);
        }
        if (c == "scene") {
            return {{"ok", true},
                    {"scene", engine_.scenes().activeSceneName()},
                    {"timeScale", engine_.time().timeScale()},
                    {"volume", engine_.audio().listenerVolume()},
                    {"touchReach", engine_.input().touchReach()},
                    {"frame",
                     {{"size", {uiFrame().size.x, uiFrame().size.y}},
                      {"portrait", uiFrame().portrait},
                      {"insets",
                       {uiFrame().insetLeft, uiFrame().insetTop, uiFrame().insetRight,
                        uiFrame().insetBottom}}}}};
        }
        if (c == "find") {
            if (!cmd.contains("name") || !cmd["name"].is_string())
                return fail("\"name\" is required");
            Json out = Json::array();
            for (Object* o : engine_.scenes().findAll(cmd["name"].get<std::string>()))
                out.push_back({{"path", o->path()}, {"active", o->activeInHierarchy()}});
            return {{"ok", true}, {"objects", out}};
        }
        if (c == "get") {
            Object* o = resolve(cmd, &err);
            if (!o) return fail(err);
            Json j = describe(*o);
            j["ok"] = true;
            return j;
        }
        if (c == "field") {
            std::string script = cmd.value("script", "");
            std::string field = cmd.value("field", "");
            Component* found = findScript(script);
            if (!found) return fail("no live " + script + " script");
            const FieldInfo* f = found->classInfo().field(field);
            if (!f) return fail(script + " has no field " + field);
            return {{"ok", true}, {"value", f->get(*found)}};
        }
        if (c == "click" || c == "press" || c == "release") {
            Object* o = resolve(cmd, &err);
            if (!o) return fail(err);
            Vec2 at = layoutRect(*o).center();
            UiHit hit = engine_.raycast(at);
            Json answer = {{"ok", true},
                           {"hit", hit.graphic ? Json(hit.graphic->path()) : Json()},
                           {"control", hit.control ? Json(hit.control->object().path()) : Json()}};
            pointerAt_[Input::kMouse] = at;
            if (c != "release") {
                engine_.input().queuePointer(at, true);
                held_.insert(Input::kMouse);
                err = step(1);
            }
            if (c != "press") {
                engine_.input().queuePointer(at, false);
                held_.erase(Input::kMouse);
                std::string later = step(1);
                if (err.empty()) err = later;
            }
            return err.empty() ? answer : fail(err);
        }
        if (c == "pointerDown" || c == "pointerMove" || c == "pointerUp") {
            auto id = wholeNumber(cmd, "pointer", Input::kMouse, 0, kMaxPointer, &err);
            if (!id) return fail(err);
            auto frames = wholeNumber(cmd, "frames", 1, 0, kMaxFrames, &err);
            if (!frames) return fail(err);
            const int p = static_cast<int>(*id);
            const bool down = held_.count(p) > 0;
            if (c == "pointerDown" && down)
                return fail("pointer " + std::to_string(p) + " is already down");
            if (c == "pointerUp" && !down)
                return fail("pointer " + std::to_string(p) + " is not down");
            if (c == "pointerMove" && !down && p != Input::kMouse)
                return fail("pointer " + std::to_string(p) +
                            " is not down (only the mouse, pointer 0, moves while up)");
            Vec2 at = pointerAt_.count(p) ? pointerAt_[p] : engine_.input().pointerPosition(p);
            bool placed = cmd.contains("at") || cmd.contains("path") || cmd.contains("offset");
            if (placed && !pointerTarget(cmd, &at, &err)) return fail(err);
            if (!placed && c != "pointerUp")
                return fail("\"at\" ([x, y] in reference units) or \"path\" is required");
            pointerAt_[p] = at;
            Json answer = okay();
            if (c == "pointerDown") {
                UiHit hit = engine_.raycast(at);
                answer["hit"] = hit.graphic ? Json(hit.graphic->path()) : Json();
                answer["control"] = hit.control ? Json(hit.control->object().path()) : Json();
                engine_.input().queuePointer(at, true, p);
                held_.insert(p);
            } else if (c == "pointerMove") {
                engine_.input().queuePointerMove(at, p);
            } else {
                engine_.input().queuePointer(at, false, p);
                held_.erase(p);
            }
            err = step(*frames);
            return err.empty() ? answer : fail(err);
        }
        if (c == "screen") {
            const Json* size = cmd.contains("size") ? &cmd["size"] : nullptr;
            auto whole = [](const Json& v, int lo, int hi) {
                return v.is_number_integer() && v.get<long long>() >= lo &&
                       v.get<long long>() <= hi;
            };
            if (!size || !size->is_array() || size->size() != 2 || !whole((*size)[0], 160, 8192) ||
                !whole((*size)[1], 160, 8192))
                return fail("\"size\" must be [width, height] in pixels, each from 160 to 8192");
            Screen s{(*size)[0].get<int>(), (*size)[1].get<int>(), {0, 0, 0, 0}};
            if (cmd.contains("insets")) {
                const Json& in = cmd["insets"];
                const float most = static_cast<float>(std::min(s.width, s.height)) / 2;
                bool good = in.is_array() && in.size() == 4;
                for (std::size_t k = 0; good && k < 4; ++k) {
                    good =
                        in[k].is_number() && in[k].get<double>() >= 0 && in[k].get<double>() < most;
                    if (good) s.insets[k] = in[k].get<float>();
                }
                if (!good)
                    return fail(
                        "\"insets\" must be [left, top, right, bottom] in pixels, each at "
                        "least 0 and under half the screen's shorter side");
            }
            if (resize) {
                resize(s.width, s.height, s.insets);
                screen_.reset();
            } else {
                screen_ = s;
            }
            err = step(2);
            if (!err.empty()) return fail(err);
            const UiFrame& f = uiFrame();
            return {{"ok", true},
                    {"portrait", f.portrait},
                    {"frame", {f.size.x, f.size.y}},
                    {"insets", {f.insetLeft, f.insetTop, f.insetRight, f.insetBottom}}};
        }
        if (c == "graphics") {
            GraphicsQuality& g = engine_.graphics();
            if (cmd.contains("set")) {
                const Json& v = cmd["set"];
                std::optional<QualitySetting> chosen;
                for (QualitySetting q :
                     {QualitySetting::Auto, QualitySetting::High, QualitySetting::BatterySaver})
                    if (v.is_string() && v.get<std::string>() == GraphicsQuality::settingName(q))
                        chosen = q;
                if (!chosen) return fail("\"set\" must be \"auto\", \"high\" or \"batterySaver\"");
                g.choose(*chosen);
            }
            const QualityLevel& q = g.current();
            return {{"ok", true},
                    {"setting", GraphicsQuality::settingName(g.setting())},
                    {"level", g.level()},
                    {"scale", q.scale},
                    {"shadowSize", q.shadowSize},
                    {"softShadows", q.softShadows},
                    {"medianMs", g.lastMedian() * 1000.0},
                    {"changes", g.changes()}};
        }
        if (c == "scroll") {
            Object* o = resolve(cmd, &err);
            if (!o) return fail(err);
            if (!cmd.contains("notches") || !cmd["notches"].is_number() ||
                std::abs(cmd["notches"].get<double>()) > 1000)
                return fail("\"notches\" must be a number from -1000 to 1000");
            engine_.input().queueWheel(layoutRect(*o).center(), cmd["notches"].get<float>());
            err = step(1);
            return err.empty() ? okay() : fail(err);
        }
        if (c == "key") {
            if (!cmd.contains("key") || !cmd["key"].is_string()) return fail("\"key\" is required");
            std::string key = cmd["key"].get<std::string>();
            // Keys held around it ("with": ["LeftShift"]), down a frame before.
            std::vector<std::string> with;
            if (cmd.contains("with")) {
                const Json& w = cmd["with"];
                if (!w.is_array() || w.size() > 4)
                    return fail("\"with\" must be a list of at most 4 key names");
                for (auto& k : w) {
                    if (!k.is_string()) return fail("\"with\" must be a list of key names");
                    with.push_back(k.get<std::string>());
                }
            }
            for (auto& k : with) engine_.input().queueKey(k, true);
            if (!with.empty()) err = step(1);
            engine_.input().queueKey(key, true);
            std::string more = step(1);
            if (err.empty()) err = more;
            engine_.input().queueKey(key, false);
            for (auto& k : with) engine_.input().queueKey(k, false);
            std::string later = step(1);
            if (err.empty()) err = later;
            return err.empty() ? okay() : fail(err);
        }
        if (c == "type") {
            if (!cmd.contains("text") || !cmd["text"].is_string() ||
                cmd["text"].get_ref<const std::string&>().size() > 1000)
                return fail("\"text\" must be a text of at most 1000 bytes");
            engine_.input().queueText(cmd["text"].get<std::string>());
            err = step(1);
            return err.empty() ? okay() : fail(err);
        }
        if (c == "focus") {
            Selectable* f = engine_.focus().focused();
            return {{"ok", true},
                    {"path", f ? Json(f->object().path()) : Json()},
                    {"ring", engine_.focus().ringShown()}};
        }
        if (c == "setValue") {
            Object* o = resolve(cmd, &err);
            if (!o) return fail(err);
            if (!cmd.contains("value")) return fail("\"value\" is required");
            const Json& v = cmd["value"];
            if (auto* t = o->getComponent<Toggle>()) {
                if (!v.is_boolean()) return fail("a switch takes true or false");
                t->setIsOn(v.get<bool>());
            } else if (auto* sb = o->getComponent<Scrollbar>()) {
                if (!v.is_number()) return fail("a scrollbar takes a number from 0 to 1");
                sb->setValue(v.get<float>());
            } else if (auto* wheel = o->getComponent<SteeringWheel>()) {
                if (!v.is_number())
                    return fail("a steering wheel takes a number from -1 (left) to 1 (right)");
                wheel->setValue(v.get<float>());
            } else {
                return fail(o->path() + " is neither a switch, a scrollbar nor a steering wheel");
            }
            return okay();
        }
        if (c == "place") {
            Object* o = resolve(cmd, &err);
            if (!o) return fail(err);
            Pose pose = worldPose(*o);
            Vec3 v{}, euler{};
            if (cmd.contains("position") &&
                !readVec(cmd["position"], &pose.position, kMaxWorldCoordinate))
                return fail(within("position", kMaxWorldCoordinate, " metres"));
            if (cmd.contains("rotation")) {
                if (!readVec(cmd["rotation"], &euler, kMaxDegrees))
                    return fail(within("rotation", kMaxDegrees, " degrees"));
                pose.rotation = quatFromEuler(euler);
            }
            if (cmd.contains("velocity") && !readVec(cmd["velocity"], &v, kMaxSpeed))
                return fail(within("velocity", kMaxSpeed, " metres a second"));
            Rigidbody* body = o->getComponent<Rigidbody>();
            if (!body && v.length() > 0)
                return fail(o->path() + " has no Rigidbody to give a velocity to");
            setWorldPose(*o, pose);
            if (cmd.contains("rotation") && !o->parent()) o->transform().rotation = euler;
            if (body) {
                body->setVelocity(v);
                body->setAngularVelocity({});
            }
            return okay();
        }
        if (c == "prefs") {
            Json p = Json::object();
            for (auto& [k, v] : engine_.prefs().all()) p[k] = v;
            return {{"ok", true}, {"prefs", p}};
        }
        if (c == "setPref") {
            if (!cmd.contains("key") || !cmd["key"].is_string()) return fail("\"key\" is required");
            if (!cmd.contains("value")) return fail("\"value\" is required");
            auto v = wholeNumber(cmd, "value", 0, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max(), &err);
            if (!v) return fail(err);
            if (!engine_.prefs().setInt(cmd["key"].get<std::string>(),
                                        static_cast<std::int32_t>(*v)))
                return fail(
                    "the value did not reach the preference store (it holds for this "
                    "run only; the log says why)");
            return okay();
        }
        if (c == "seed") {
            // The random draws (the quiz's questions) from here on replay from
            // this seed, alike on every player.
            if (!cmd.contains("value")) return fail("\"value\" is required");
            auto v =
                wholeNumber(cmd, "value", 0, 0, std::numeric_limits<std::int64_t>::max(), &err);
            if (!v) return fail(err);
            ll::random().seed(static_cast<std::uint64_t>(*v));
            return okay();
        }
        if (c == "log") {
            auto since =
                wholeNumber(cmd, "since", 0, 0, static_cast<long long>(ll::log().size()), &err);
            if (!since) return fail(err);
            auto slice = ll::log().sliceSince(static_cast<std::size_t>(*since));
            Json lines = Json::array();
            for (auto& l : slice.lines)
                lines.push_back({{"level", std::string(logLevelName(l.level))}, {"text", l.text}});
            Json answer = {{"ok", true}, {"lines", lines}, {"next", slice.next}};
            // Lines from `since` on that the bounded log no longer holds.
            if (slice.first > static_cast<std::size_t>(*since))
                answer["dropped"] = slice.first - static_cast<std::size_t>(*since);
            return answer;
        }
        if (c == "ads") return ads(cmd);
        if (c == "setField") {
            std::string script = cmd.value("script", "");
            std::string field = cmd.value("field", "");
            Component* found = findScript(script);
            if (!found) return fail("no live " + script + " script");
            const FieldInfo* f = found->classInfo().field(field);
            if (!f || !f->set) return fail(script + " has no field " + field + " to set");
            if (!cmd.contains("value")) return fail("\"value\" is required");
            FieldContext ctx(engine_.scenes());
            try {
                f->set(*found, cmd["value"], ctx);
            } catch (const BindError& e) {
                return fail(script + "." + field + ": " + e.what());
            }
            return {{"ok", true}, {"value", f->get(*found)}};
        }
        if (c == "call") {
            std::string script = cmd.value("script", "");
            std::string op = cmd.value("op", "");
            Component* found = findScript(script);
            if (!found) return fail("no live " + script + " script");
            const OpInfo* info = found->classInfo().op(op);
            if (!info) return fail(script + " has no operation " + op);
            if (info->arg != ArgKind::None && !cmd.contains("value"))
                return fail(script + "." + op + " needs a \"value\"");
            info->invoke(*found, cmd.value("value", Json()));
            return okay();
        }
        if (c == "opened") return {{"ok", true}, {"urls", engine_.app().openedUrls()}};
        if (c == "screenshot") {
            if (!screenshot)
                return fail("this player draws nothing: run the desktop player for screenshots");
            std::string file = cmd.value("file", "");
            if (file.empty()) return fail("\"file\" is required");
            if (!screenshot(file, &err)) return fail(err);
            return okay();
        }
        if (c == "quit") {
            finished_ = true;
            engine_.app().quit();
            return okay();
        }
        return fail("unknown command " + c);
    }
}

}  // namespace ll
