#include "platform/core/pose.h"

#include "platform/core/object.h"

#include <algorithm>
#include <cmath>

namespace ll {

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979f;
}  // namespace

Quat operator*(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Quat conjugate(Quat q) {
    return {-q.x, -q.y, -q.z, q.w};
}

Quat normalized(Quat q) {
    float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (n <= 0) return {};
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

Vec3 rotate(Quat q, Vec3 v) {
    // v + 2w(u × v) + 2u × (u × v), u the vector part.
    Vec3 u{q.x, q.y, q.z};
    Vec3 t = cross(u, v) * 2.0f;
    return v + t * q.w + cross(u, t);
}

Quat angleAxis(float degrees, Vec3 axis) {
    Vec3 a = normalized(axis);
    float h = degrees * kDegToRad * 0.5f;
    float s = std::sin(h);
    return {a.x * s, a.y * s, a.z * s, std::cos(h)};
}

Quat quatFromEuler(Vec3 d) {
    return angleAxis(d.y, {0, 1, 0}) * angleAxis(d.x, {1, 0, 0}) * angleAxis(d.z, {0, 0, 1});
}

Vec3 eulerFromQuat(Quat q) {
    q = normalized(q);
    // Rows of the rotation matrix that R = Ry · Rx · Rz fixes the angles from.
    float m02 = 2 * (q.x * q.z + q.y * q.w);
    float m10 = 2 * (q.x * q.y + q.z * q.w);
    float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
    float m12 = 2 * (q.y * q.z - q.x * q.w);
    float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
    float sx = std::clamp(-m12, -1.0f, 1.0f);
    Vec3 e;
    e.x = std::asin(sx) * kRadToDeg;
    if (std::fabs(sx) < 0.99999f) {
        e.y = std::atan2(m02, m22) * kRadToDeg;
        e.z = std::atan2(m10, m11) * kRadToDeg;
    } else {
        // Looking straight up or down: y and z turn about the same axis.
        float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
        float m20 = 2 * (q.x * q.z - q.y * q.w);
        e.y = std::atan2(-m20, m00) * kRadToDeg;
        e.z = 0;
    }
    return e;
}

float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 normalized(Vec3 v) {
    float n = v.length();
    return n > 0 ? v * (1.0f / n) : Vec3{};
}

Vec3 scaled(Vec3 a, Vec3 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

Vec3 lerp(Vec3 a, Vec3 b, float t) {
    return a + (b - a) * t;
}

Pose worldPose(const Object& o) {
    const Transform& t = o.transform();
    Pose local{t.position, quatFromEuler(t.rotation)};
    const Object* p = o.parent();
    if (!p) return local;
    Pose pw = worldPose(*p);
    Vec3 ps = worldScale(*p);
    return {pw(scaled(ps, local.position)), pw.rotation * local.rotation};
}

Vec3 worldScale(const Object& o) {
    Vec3 s = o.transform().scale;
    for (const Object* p = o.parent(); p; p = p->parent()) s = scaled(s, p->transform().scale);
    return s;
}

Vec3 toWorld(const Object& o, Vec3 local) {
    return worldPose(o)(scaled(worldScale(o), local));
}

void setWorldPose(Object& o, const Pose& pose) {
    Transform& t = o.transform();
    const Object* p = o.parent();
    if (!p) {
        t.position = pose.position;
        t.rotation = eulerFromQuat(pose.rotation);
        return;
    }
    Pose pw = worldPose(*p);
    Vec3 ps = worldScale(*p);
    Vec3 local = rotate(conjugate(pw.rotation), pose.position - pw.position);
    auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    t.position = {div(local.x, ps.x), div(local.y, ps.y), div(local.z, ps.z)};
    t.rotation = eulerFromQuat(conjugate(pw.rotation) * pose.rotation);
}

}  // namespace ll
