// The reflection registry.
//
// Each component class registers itself once, by name, with its fields and
// its operations. One registry serves the scene loader (fields set from the
// layout, controls bound to operations), steps scheduled by name, routines
// started and stopped by name, and the automation driver (any field read by
// name). A class describes itself in a static `bind(ClassBuilder<T>&)`:
//
//     static void bind(ll::ClassBuilder<HomeScript>& b) {
//         b.field("mainScreenPanel", &HomeScript::mainScreenPanel);
//         b.op("StartBtn", &HomeScript::StartBtn);
//         b.op("SelectLevel", &LevelSelectionScript::SelectLevel);  // takes an int
//         b.routine("LoadLaunchScene", &LogoScript::LoadLaunchScene);
//     }
//
// Field values travel as JSON. Object references are written as paths from
// the scene root, component references as the path of the object carrying
// the component, pictures and sounds as asset names.
#pragma once

#include "platform/core/event.h"
#include "platform/core/json.h"
#include "platform/core/object.h"

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace ll {

class Routine;

// Raised by the loader and the codecs; the message names what is wrong.
struct BindError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class ArgKind { None, Int, Float, Bool, String };

// What a field setter needs from its surroundings when a layout is read.
class BindContext {
  public:
    virtual ~BindContext() = default;
    // Null (an empty reference) only where the path lies under an object a
    // layout leaves unbuilt; a path that is wrong throws.
    virtual Object* resolveObject(const std::string& path) = 0;
    virtual Component* resolveComponent(const std::string& path, const ClassInfo& type) = 0;
    // Checks an asset reference ("ui/star") and returns it normalised.
    virtual std::string resolveAsset(const std::string& ref, std::string_view kind) = 0;
    // A listener for a binding such as "HomeScript.SelectLevel:3". When the
    // operation takes an argument and the binding fixes none, the event's own
    // value is passed.
    virtual std::function<void(const Json&)> resolveBinding(const std::string& binding,
                                                            ArgKind eventArg) = 0;
};

// A picture by asset name ("ui/star"); empty means none.
struct Sprite {
    std::string name;
    explicit operator bool() const { return !name.empty(); }
    friend bool operator==(const Sprite&, const Sprite&) = default;
};

// A sound by asset name ("sounds/click").
struct AudioClip {
    std::string name;
    explicit operator bool() const { return !name.empty(); }
};

template <class T, class Enable = void>
struct FieldCodec;  // toJson(const T&) and fromJson(const Json&, T&, BindContext&)

struct FieldInfo {
    std::string name;
    std::function<Json(const Component&)> get;
    std::function<void(Component&, const Json&, BindContext&)> set;
};

struct OpInfo {
    std::string name;
    ArgKind arg = ArgKind::None;
    bool routine = false;
    std::function<void(Component&, const Json&)> invoke;
};

struct ClassInfo {
    std::string name;
    std::function<std::shared_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;

    const FieldInfo* field(std::string_view n) const;
    const OpInfo* op(std::string_view n) const;
    std::shared_ptr<Component> make() const;
};

class Registry {
  public:
    static Registry& instance();
    ClassInfo& add(std::string name, std::function<std::shared_ptr<Component>()> create);
    const ClassInfo* find(std::string_view name) const;
    std::vector<std::string> names() const;

  private:
    std::map<std::string, std::unique_ptr<ClassInfo>, std::less<>> classes_;
};

// Calls an operation by name; false (and a log line) when it does not exist.
bool invokeOp(Component& c, std::string_view op, const Json& arg = {});

template <class T>
ArgKind argKindOf() {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, bool>)
        return ArgKind::Bool;
    else if constexpr (std::is_integral_v<U>)
        return ArgKind::Int;
    else if constexpr (std::is_floating_point_v<U>)
        return ArgKind::Float;
    else
        return ArgKind::String;
}

template <class T>
class ClassBuilder {
  public:
    explicit ClassBuilder(ClassInfo& info) : info_(info) {}

    template <class F, class B>
    ClassBuilder& field(std::string name, F B::*member) {
        static_assert(std::is_base_of_v<B, T>);
        info_.fields.push_back(
            FieldInfo{std::move(name),
                      [member](const Component& c) {
                          return FieldCodec<F>::toJson(static_cast<const T&>(c).*member);
                      },
                      [member](Component& c, const Json& j, BindContext& ctx) {
                          FieldCodec<F>::fromJson(j, static_cast<T&>(c).*member, ctx);
                      }});
        return *this;
    }

    // A read-only value computed by a getter, for the driver.
    template <class F>
    ClassBuilder& property(std::string name, F (T::*getter)() const) {
        info_.fields.push_back(FieldInfo{std::move(name),
                                         [getter](const Component& c) {
                                             return FieldCodec<std::remove_cvref_t<F>>::toJson(
                                                 (static_cast<const T&>(c).*getter)());
                                         },
                                         nullptr});
        return *this;
    }

    ClassBuilder& op(std::string name, void (T::*fn)()) {
        info_.ops.push_back(
            OpInfo{std::move(name), ArgKind::None, false,
                   [fn](Component& c, const Json&) { (static_cast<T&>(c).*fn)(); }});
        return *this;
    }

    template <class A>
    ClassBuilder& op(std::string name, void (T::*fn)(A)) {
        using U = std::remove_cvref_t<A>;
        info_.ops.push_back(
            OpInfo{std::move(name), argKindOf<U>(), false, [fn](Component& c, const Json& j) {
                       U value{};
                       if (!j.is_null()) value = j.get<U>();
                       (static_cast<T&>(c).*fn)(value);
                   }});
        return *this;
    }

    // A timed routine started by name (see routine.h).
    ClassBuilder& routine(std::string name, Routine (T::*fn)());

  private:
    ClassInfo& info_;
};

// Registers T under `name`, calling T::bind when it has one.
template <class T>
void registerClass(std::string name) {
    auto& info = Registry::instance().add(std::move(name), [] { return std::make_shared<T>(); });
    if constexpr (requires(ClassBuilder<T> & b) { T::bind(b); }) {
        ClassBuilder<T> b(info);
        T::bind(b);
    }
}

// ---- codecs ----------------------------------------------------------------

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_same_v<T, std::string>>> {
    static Json toJson(const T& v) { return v; }
    static void fromJson(const Json& j, T& v, BindContext&) {
        if constexpr (std::is_same_v<T, bool>) {
            if (!j.is_boolean()) throw BindError("expected true or false");
        } else if constexpr (std::is_arithmetic_v<T>) {
            if (!j.is_number()) throw BindError("expected a number");
        } else {
            if (!j.is_string()) throw BindError("expected a text");
        }
        v = j.get<T>();
    }
};

template <>
struct FieldCodec<Color> {
    static Json toJson(const Color& c) { return "#" + toHexRGBA(c); }
    static void fromJson(const Json& j, Color& c, BindContext&);
};

template <>
struct FieldCodec<Vec2> {
    static Json toJson(const Vec2& v) { return Json::array({v.x, v.y}); }
    static void fromJson(const Json& j, Vec2& v, BindContext&);
};

template <>
struct FieldCodec<Vec3> {
    static Json toJson(const Vec3& v) { return Json::array({v.x, v.y, v.z}); }
    static void fromJson(const Json& j, Vec3& v, BindContext&);
};

template <>
struct FieldCodec<Sprite> {
    static Json toJson(const Sprite& s) { return s.name.empty() ? Json() : Json(s.name); }
    static void fromJson(const Json& j, Sprite& s, BindContext& ctx);
};

template <>
struct FieldCodec<AudioClip> {
    static Json toJson(const AudioClip& s) { return s.name.empty() ? Json() : Json(s.name); }
    static void fromJson(const Json& j, AudioClip& s, BindContext& ctx);
};

template <>
struct FieldCodec<Ref<Object>> {
    static Json toJson(const Ref<Object>& r) {
        auto* o = r.get();
        return o ? Json(o->path()) : Json();
    }
    static void fromJson(const Json& j, Ref<Object>& r, BindContext& ctx);
};

// A reference to a component of class C on the object at a path.
template <class C>
struct FieldCodec<Ref<C>, std::enable_if_t<std::is_base_of_v<Component, C>>> {
    static Json toJson(const Ref<C>& r) {
        auto* c = r.get();
        return c ? Json(c->object().path()) : Json();
    }
    static void fromJson(const Json& j, Ref<C>& r, BindContext& ctx) {
        if (j.is_null()) {
            r.reset();
            return;
        }
        if (!j.is_string()) throw BindError("expected an object path");
        const ClassInfo* want = nullptr;
        if constexpr (requires { C::kTypeName; }) want = Registry::instance().find(C::kTypeName);
        Object* o = ctx.resolveObject(j.get<std::string>());
        if (!o) {
            r.reset();
            return;
        }
        C* found = o->getComponent<C>();
        if (!found) {
            throw BindError("object '" + j.get<std::string>() + "' has no " +
                            (want ? want->name : std::string("matching")) + " component");
        }
        r = Ref<C>(std::static_pointer_cast<C>(found->ref().weak().lock()));
    }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static Json toJson(const std::vector<T>& v) {
        Json a = Json::array();
        for (auto& e : v) a.push_back(FieldCodec<T>::toJson(e));
        return a;
    }
    static void fromJson(const Json& j, std::vector<T>& v, BindContext& ctx) {
        if (!j.is_array()) throw BindError("expected a list");
        v.clear();
        v.reserve(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            T e{};
            try {
                FieldCodec<T>::fromJson(j[i], e, ctx);
            } catch (const BindError& err) {
                throw BindError("entry " + std::to_string(i) + ": " + err.what());
            }
            v.push_back(std::move(e));
        }
    }
};

// Listeners bound in the layout: one binding text or a list of them.
template <class... A>
struct FieldCodec<Event<A...>> {
    static Json toJson(const Event<A...>& e) { return static_cast<int>(e.size()); }
    static void fromJson(const Json& j, Event<A...>& e, BindContext& ctx) {
        ArgKind kind = ArgKind::None;
        if constexpr (sizeof...(A) == 1) kind = argKindOf<A...>();
        auto addOne = [&](const Json& s) {
            if (!s.is_string()) throw BindError("expected a binding such as \"Script.Operation\"");
            auto fn = ctx.resolveBinding(s.get<std::string>(), kind);
            e.add([fn](A... args) {
                if constexpr (sizeof...(A) == 0)
                    fn(Json());
                else
                    fn(Json(args...));
            });
        };
        if (j.is_array()) {
            for (auto& s : j) addOne(s);
        } else {
            addOne(j);
        }
    }
};

}  // namespace ll
