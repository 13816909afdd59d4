#include "driving/Traffic.h"

#include "driving/CarScript.h"
#include "driving/GroundFrame.h"

#include "platform/core/pose.h"
#include "platform/core/time.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

float stepSeconds() {
    return static_cast<float>(ll::Time::kFixedDeltaTime);
}

}  // namespace

// ---- the traffic light ------------------------------------------------------

void TrafficLight::onStart() {
    clock_ = 0;
    state = stateIn(0);
    show();
}

std::string TrafficLight::stateIn(float seconds) const {
    const float cycle = std::max(green + amber + red, 0.1f);
    float t = std::fmod(clock_ + offset + seconds, cycle);
    if (t < 0) t += cycle;
    return t < green ? "green" : t < green + amber ? "amber" : "red";
}

void TrafficLight::onFixedUpdate() {
    clock_ += stepSeconds();
    std::string now = stateIn(0);
    if (now != state) {
        state = now;
        show();
    }
}

void TrafficLight::show() {
    const char* order[] = {"red", "amber", "green"};
    for (std::size_t i = 0; i < lamps.size() && i < 3; ++i)
        if (ll::Object* lamp = lamps[i].get()) lamp->setActive(state == order[i]);
}

void TrafficLight::bind(ll::ClassBuilder<TrafficLight>& b) {
    b.field("green", &TrafficLight::green)
        .field("amber", &TrafficLight::amber)
        .field("red", &TrafficLight::red)
        .field("offset", &TrafficLight::offset)
        .field("width", &TrafficLight::width)
        .field("lamps", &TrafficLight::lamps)
        .field("place", &TrafficLight::place)
        .field("state", &TrafficLight::state);
}

// ---- people on the zebra ----------------------------------------------------

void Pedestrian::onStart() {
    x = from;
    target_ = to;
    next_ = first;
    clock_ = 0;
    object().transform().position.x = x;
}

void Pedestrian::onFixedUpdate() {
    const float dt = stepSeconds();
    clock_ += dt;
    ll::Object* crossing = object().parent();
    auto* zebra = crossing ? crossing->getComponent<ZebraCrossing>() : nullptr;
    if (!walking && clock_ >= next_) {
        // A person waits at the kerb while a car stands on the crossing.
        bool blocked = false;
        CarScript* car = CarScript::instance.get();
        if (zebra && crossing && car) {
            ll::Vec3 c = ll::worldPose(car->object()).position;
            ll::Vec2 at = GroundFrame(*crossing).local({c.x, c.z});
            blocked = std::abs(at.x) < zebra->size.x / 2 + 1 && std::abs(at.y) < zebra->size.y / 2 + 1.9f;
        }
        if (!blocked) walking = true;
    }
    if (walking) {
        const float dir = target_ > x ? 1.0f : -1.0f;
        x += dir * speed * dt;
        if ((dir > 0 && x >= target_) || (dir < 0 && x <= target_)) {
            x = target_;
            walking = false;
            target_ = target_ == to ? from : to;
            next_ += every;
        }
    }
    ll::Transform& t = object().transform();
    t.position.x = x;
    t.rotation.y = target_ > x || (!walking && target_ == to) ? 90.0f : -90.0f;
    // The body follows the transform at the next step (a kinematic body).
}

void Pedestrian::bind(ll::ClassBuilder<Pedestrian>& b) {
    b.field("from", &Pedestrian::from)
        .field("to", &Pedestrian::to)
        .field("speed", &Pedestrian::speed)
        .field("first", &Pedestrian::first)
        .field("every", &Pedestrian::every)
        .field("walking", &Pedestrian::walking)
        .field("x", &Pedestrian::x);
}

bool ZebraCrossing::occupied() const {
    for (std::size_t i = 0; i < object().childCount(); ++i)
        if (auto* p = object().child(i)->getComponent<Pedestrian>();
            p && p->walking && std::abs(p->x) < size.x / 2 + 0.2f)
            return true;
    return false;
}

bool ZebraCrossing::busyWithin(float seconds) const {
    if (occupied()) return true;
    for (std::size_t i = 0; i < object().childCount(); ++i)
        if (auto* p = object().child(i)->getComponent<Pedestrian>(); p && p->setsOffWithin(seconds))
            return true;
    return false;
}

void ZebraCrossing::bind(ll::ClassBuilder<ZebraCrossing>& b) {
    b.field("size", &ZebraCrossing::size).field("place", &ZebraCrossing::place);
}

// ---- cars -------------------------------------------------------------------

void TrafficCar::onStart() {
    length_ = 0;
    for (std::size_t i = 0; i + 1 < route.size(); ++i)
        length_ += std::hypot(route[i + 1].x - route[i].x, route[i + 1].y - route[i].y);
    along = startAt;
    v_ = speed;
    place();
}

ll::Vec2 TrafficCar::pointAt(float s, float* heading) const {
    if (route.empty()) return {};
    float left = s;
    for (std::size_t i = 0; i + 1 < route.size(); ++i) {
        ll::Vec2 a = route[i], b = route[i + 1];
        float seg = std::hypot(b.x - a.x, b.y - a.y);
        if (left <= seg || i + 2 == route.size()) {
            float t = seg > 0 ? std::clamp(left / seg, 0.0f, 1.0f) : 0;
            if (heading) *heading = std::atan2(b.x - a.x, b.y - a.y) * 180 / kPi;
            return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        }
        left -= seg;
    }
    return route.back();
}

void TrafficCar::place() {
    float heading = 0;
    ll::Vec2 p = pointAt(along, &heading);
    ll::Transform& t = object().transform();
    t.position = {p.x, 0, p.y};
    t.rotation = {0, heading, 0};
}

void TrafficCar::onFixedUpdate() {
    if (route.size() < 2 || length_ <= 0) return;
    const float dt = stepSeconds();
    // How far it may go: to the next stop it is told to make, or short of
    // whatever stands ahead in its lane.
    float room = 1e9f;
    float s = 0;
    for (std::size_t i = 0; i < stopPoints.size(); ++i) {
        const int k = stopPoints[i];
        if (k < 0 || static_cast<std::size_t>(k) >= route.size()) continue;
        s = 0;
        for (int j = 0; j < k; ++j)
            s += std::hypot(route[static_cast<std::size_t>(j) + 1].x - route[static_cast<std::size_t>(j)].x,
                            route[static_cast<std::size_t>(j) + 1].y - route[static_cast<std::size_t>(j)].y);
        const float ahead = s - along - 2.2f;  // its front bumper stops at the point
        if (ahead < -0.5f || ahead > 40) continue;
        ll::Object* what = i < stopFor.size() ? stopFor[i].get() : nullptr;
        bool hold = false;
        if (auto* light = what ? what->getComponent<TrafficLight>() : nullptr)
            hold = light->state == "red" || (light->state == "amber" && ahead > 4);
        if (auto* zebra = what ? what->getComponent<ZebraCrossing>() : nullptr)
            hold = zebra->occupied();
        if (hold) room = std::min(room, ahead);
    }
    // Whatever is ahead in its lane: the learner's car, or another of the traffic.
    auto keepBehind = [&](const ll::Object& other) {
        ll::Vec3 c = ll::worldPose(other).position;
        ll::Vec2 at = GroundFrame(object()).local({c.x, c.z});
        if (at.y > 0 && at.y < gap + 20 && std::abs(at.x) < 1.8f)
            room = std::min(room, at.y - 3.8f - gap);
    };
    if (CarScript* car = CarScript::instance.get()) keepBehind(car->object());
    if (ll::Object* group = object().parent())
        for (std::size_t i = 0; i < group->childCount(); ++i) {
            ll::Object* other = group->child(i);
            if (other != &object() && other->activeInHierarchy() &&
                other->getComponent<TrafficCar>())
                keepBehind(*other);
        }
    // Eases to a stop short of the room left; otherwise keeps its speed.
    const float want = room <= 0 ? 0.0f : std::min(speed, std::sqrt(2 * 3.0f * room));
    v_ += std::clamp(want - v_, -6.0f * dt, 2.5f * dt);
    along += std::max(v_, 0.0f) * dt;
    if (along >= length_) along -= length_;
    place();
}

void TrafficCar::bind(ll::ClassBuilder<TrafficCar>& b) {
    b.field("route", &TrafficCar::route)
        .field("speed", &TrafficCar::speed)
        .field("gap", &TrafficCar::gap)
        .field("startAt", &TrafficCar::startAt)
        .field("stopPoints", &TrafficCar::stopPoints)
        .field("stopFor", &TrafficCar::stopFor)
        .field("along", &TrafficCar::along);
}
