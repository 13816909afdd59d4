#include "platform/core/reflect.h"

#include "platform/core/log.h"

namespace ll {

const FieldInfo* ClassInfo::field(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* ClassInfo::op(std::string_view n) const {
    for (auto& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}

std::shared_ptr<Component> ClassInfo::make() const {
    auto c = create();
    c->info_ = this;
    return c;
}

Registry& Registry::instance() {
    static Registry r;
    return r;
}

ClassInfo& Registry::add(std::string name, std::function<std::shared_ptr<Component>()> create) {
    auto& slot = classes_[name];
    if (!slot) slot = std::make_unique<ClassInfo>();
    *slot = ClassInfo{name, std::move(create), {}, {}};
    return *slot;
}

const ClassInfo* Registry::find(std::string_view name) const {
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : it->second.get();
}

std::vector<std::string> Registry::names() const {
    std::vector<std::string> out;
    for (auto& [k, v] : classes_) out.push_back(k);
    return out;
}

bool invokeOp(Component& c, std::string_view op, const Json& arg) {
    const OpInfo* info = c.classInfo().op(op);
    if (!info) {
        logError(std::string(c.typeName()) + " has no operation " + std::string(op));
        return false;
    }
    try {
        info->invoke(c, arg);
    } catch (const std::exception& e) {
        logError(std::string(c.typeName()) + "." + std::string(op) + " failed: " + e.what());
        return false;
    }
    return true;
}

void FieldCodec<Color>::fromJson(const Json& j, Color& c, BindContext&) {
    if (j.is_string()) {
        auto parsed = parseHexColor(j.get<std::string>());
        if (!parsed) throw BindError("expected a colour such as \"#RRGGBBAA\"");
        c = *parsed;
        return;
    }
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        for (auto& e : j)
            if (!e.is_number()) throw BindError("expected [r, g, b, a] in 0..1");
        c = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(),
             j.size() == 4 ? j[3].get<float>() : 1.0f};
        return;
    }
    throw BindError("expected a colour such as \"#RRGGBBAA\"");
}

void FieldCodec<Vec2>::fromJson(const Json& j, Vec2& v, BindContext&) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number())
        throw BindError("expected [x, y]");
    v = {j[0].get<float>(), j[1].get<float>()};
}

void FieldCodec<Vec3>::fromJson(const Json& j, Vec3& v, BindContext&) {
    if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() ||
        !j[2].is_number())
        throw BindError("expected [x, y, z]");
    v = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

void FieldCodec<Sprite>::fromJson(const Json& j, Sprite& s, BindContext& ctx) {
    if (j.is_null()) {
        s = {};
        return;
    }
    if (!j.is_string()) throw BindError("expected a picture name");
    s.name = ctx.resolveAsset(j.get<std::string>(), "picture");
}

void FieldCodec<AudioClip>::fromJson(const Json& j, AudioClip& s, BindContext& ctx) {
    if (j.is_null()) {
        s = {};
        return;
    }
    if (!j.is_string()) throw BindError("expected a sound name");
    s.name = ctx.resolveAsset(j.get<std::string>(), "sound");
}

void FieldCodec<Ref<Object>>::fromJson(const Json& j, Ref<Object>& r, BindContext& ctx) {
    if (j.is_null()) {
        r.reset();
        return;
    }
    if (!j.is_string()) throw BindError("expected an object path");
    Object* o = ctx.resolveObject(j.get<std::string>());
    r = o ? o->ref() : Ref<Object>();
}

}  // namespace ll
