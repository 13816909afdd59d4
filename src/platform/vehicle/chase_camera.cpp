#include "platform/vehicle/chase_camera.h"

#include "platform/app/engine.h"
#include "platform/physics/world.h"
#include "platform/render/mesh.h"
#include "platform/vehicle/car_controller.h"
#include "platform/model/model.h"

#include <algorithm>
#include <cmath>

namespace ll {

namespace {

constexpr float kRadToDeg = 180.0f / 3.14159265f;
constexpr float kDegToRad = 3.14159265f / 180.0f;
// A car placed farther than this from where the camera last looked is a
// new start: the camera jumps instead of gliding across the track.
constexpr float kJumpDistance = 15.0f;
// Steps in which the camera's place rises over something low behind the car.
constexpr int kLiftSteps = 6;

// A renderer's mesh bounds in its object's space.
Bounds localBounds(const MeshRenderer& r) {
    Bounds b;
    if (!r.model.empty()) {
        std::string assets = Engine::hasCurrent() ? Engine::current().assetDir() : std::string();
        if (auto m = findModel(assets, r.model)) return m->bounds;
        return b;
    }
    const std::string& m = r.mesh;
    if (m == "plane") {
        b.add({-0.5f, 0, -0.5f});
        b.add({0.5f, 0, 0.5f});
    } else if (m == "cylinder") {
        b.add({-0.5f, -1, -0.5f});
        b.add({0.5f, 1, 0.5f});
    } else if (m == "arrow") {
        b.add({-0.4f, 0, -0.5f});
        b.add({0.4f, 0, 0.5f});
    } else {
        b.add({-0.5f, -0.5f, -0.5f});
        b.add({0.5f, 0.5f, 0.5f});
    }
    return b;
}

float turnToward(float from, float to, float t) {
    float delta = std::remainder(to - from, 360.0f);
    return from + delta * t;
}

}  // namespace

// The combined bounds of the renderers on an object and under it, in the world.
static Bounds rendererBounds(const Object& root) {
    Bounds all;
    forEachObject(const_cast<Object&>(root), [&](Object& o) {
        if (!o.activeInHierarchy()) return;
        for (auto& c : o.components()) {
            auto* r = dynamic_cast<MeshRenderer*>(c.get());
            if (!r || !r->enabled()) continue;
            Bounds b = localBounds(*r);
            if (b.empty) continue;
            for (int i = 0; i < 8; ++i) {
                Vec3 corner{(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y,
                            (i & 4) ? b.max.z : b.min.z};
                all.add(toWorld(o, corner));
            }
        }
    });
    return all;
}

float largestHalfSize(const Object& root) {
    Bounds all = rendererBounds(root);
    if (all.empty) return 0;
    Vec3 s = all.size();
    return std::max({s.x, s.y, s.z}) * 0.5f;
}

void CameraSettings::applyAutoFraming() {
    Transform& t = object().transform();
    Vec3 kept = t.rotation;
    t.rotation = {};
    Bounds b = rendererBounds(object());
    float size = 0;
    tail = roof = 0;
    if (!b.empty) {
        Vec3 s = b.size();
        size = std::max({s.x, s.y, s.z}) * 0.5f;
        Vec3 at = worldPose(object()).position;
        tail = std::max(0.0f, at.z - b.min.z);
        roof = std::max(0.0f, b.max.y - at.y);
    }
    distance = 1.5f * size;
    height = std::max(0.65f * size, 1.0f);
    t.rotation = kept;
}

void CameraSettings::onStart() {
    if (autoFraming) applyAutoFraming();
}

void CameraSettings::bind(ClassBuilder<CameraSettings>& b) {
    b.field("distance", &CameraSettings::distance)
        .field("height", &CameraSettings::height)
        .field("autoFraming", &CameraSettings::autoFraming)
        .field("tail", &CameraSettings::tail)
        .field("roof", &CameraSettings::roof)
        .op("applyAutoFraming", &CameraSettings::applyAutoFraming);
}

void ChaseCamera::onLateUpdate() {
    Object* car = target.get();
    if (!car) return;
    float distance = 5.5f, height = 2.2f;
    if (auto* s = car->getComponent<CameraSettings>()) {
        distance = s->distance;
        height = s->height;
        if (s->autoFraming) {
            distance += s->tail;
            height += s->roof;
        }
    }
    Pose carPose = worldPose(*car);
    Vec3 forward = rotate(carPose.rotation, {0, 0, 1});
    float heading = std::atan2(forward.x, forward.z) * kRadToDeg;
    Vec3 look = carPose.position + Vec3{0, lookHeight, 0};
    float dt = static_cast<float>(time().deltaTime());
    bool jump = !placed_ || (look - lastLook_).length() > kJumpDistance;
    lastLook_ = look;

    // Backing up, it looks along the way the car goes.
    auto* controller = car->getComponent<CarController>();
    const bool backing = swingInReverse && controller && controller->gear() == Gear::Reverse;
    const float follow = heading + (backing ? 180.0f : 0.0f);
    if (jump)
        yaw_ = follow;
    else if (std::hypot(forward.x, forward.z) > 0.2f)  // not while pointing up or down
        yaw_ = turnToward(yaw_, follow, 1 - std::exp(-turnSmoothing * dt));
    if (view == "top") {
        Vec3 above = carPose.position + Vec3{0, topHeight, 0};
        Vec3 at = jump ? above : lerp(position_, above, 1 - std::exp(-positionSmoothing * dt));
        position_ = at;
        placed_ = true;
        setWorldPose(object(), {at, quatFromEuler({90, yaw_, 0})});
        return;
    }
    float yawRad = yaw_ * kDegToRad;
    auto placeAt = [&](float d, float h) {
        return carPose.position + Vec3{-std::sin(yawRad) * d, h, -std::cos(yawRad) * d};
    };
    // Something low behind the car (a parked car, a booth) is looked over:
    // the place rises and draws a little nearer until the line from the car
    // is clear, so the car and what stands round it stay in view. Only what
    // stands taller than the rise allows stops the camera short.
    Vec3 wanted = placeAt(distance, height);
    if (physics().sphereCast(look, wanted, wallMargin, nullptr, car)) {
        for (int k = 1; k <= kLiftSteps; ++k) {
            float share = static_cast<float>(k) / kLiftSteps;
            Vec3 higher = placeAt(distance * (1 - 0.25f * share), height + maxLift * share);
            if (!physics().sphereCast(look, higher, wallMargin, nullptr, car)) {
                wanted = higher;
                break;
            }
        }
    }
    Vec3 at = jump ? wanted : lerp(position_, wanted, 1 - std::exp(-positionSmoothing * dt));

    // Keep a clear line from the car to the camera: stop short of walls.
    RaycastHit hit;
    if (physics().sphereCast(look, at, wallMargin, &hit, car)) {
        Vec3 dir = normalized(at - look);
        at = look + dir * std::max(hit.distance, 0.0f);
    }
    position_ = at;
    placed_ = true;

    Vec3 sight = look - at;
    float flat = std::hypot(sight.x, sight.z);
    float pitch = std::atan2(-sight.y, flat) * kRadToDeg;
    float yaw = flat > 1e-4f ? std::atan2(sight.x, sight.z) * kRadToDeg : yaw_;
    setWorldPose(object(), {at, quatFromEuler({pitch, yaw, 0})});
}

void ChaseCamera::bind(ClassBuilder<ChaseCamera>& b) {
    b.field("target", &ChaseCamera::target)
        .field("positionSmoothing", &ChaseCamera::positionSmoothing)
        .field("turnSmoothing", &ChaseCamera::turnSmoothing)
        .field("lookHeight", &ChaseCamera::lookHeight)
        .field("wallMargin", &ChaseCamera::wallMargin)
        .field("maxLift", &ChaseCamera::maxLift)
        .field("view", &ChaseCamera::view)
        .field("swingInReverse", &ChaseCamera::swingInReverse)
        .field("topHeight", &ChaseCamera::topHeight);
}

}  // namespace ll
