#pragma once

#include "platform/core/object.h"
#include "platform/core/pose.h"

#include <cmath>

// The driving scripts reason on the ground plane seen from above: a world
// point (x, z) is a Vec2 (x, y).
inline ll::Vec2 flat(ll::Vec3 v) {
    return {v.x, v.z};
}

// An object's place and heading seen from above: its frame on the ground.
struct GroundFrame {
    ll::Vec2 at, fwd, right;
    explicit GroundFrame(const ll::Object& o) {
        ll::Pose p = ll::worldPose(o);
        at = flat(p.position);
        ll::Vec3 f = ll::rotate(p.rotation, {0, 0, 1});
        float len = std::hypot(f.x, f.z);
        fwd = len > 1e-4f ? ll::Vec2{f.x / len, f.z / len} : ll::Vec2{0, 1};
        right = {fwd.y, -fwd.x};
    }
    // A world point in this frame: x across (+ right), y along (+ ahead).
    ll::Vec2 local(ll::Vec2 p) const {
        ll::Vec2 d{p.x - at.x, p.y - at.y};
        return {d.x * right.x + d.y * right.y, d.x * fwd.x + d.y * fwd.y};
    }
    float headingDeg() const { return std::atan2(fwd.x, fwd.y) * 180 / 3.14159265358979f; }
};
