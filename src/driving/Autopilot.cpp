#include "driving/Autopilot.h"

#include "common/Constants.h"
#include "common/PrefKeys.h"
#include "driving/CarScript.h"
#include "driving/Examiner.h"
#include "driving/GroundFrame.h"
#include "driving/Traffic.h"
#include "driving/PathArrowScript.h"
#include "driving/Results.h"
#include "platform/core/log.h"
#include "platform/core/pose.h"
#include "platform/core/prefs.h"
#include "platform/core/scenes.h"
#include "platform/core/time.h"
#include "platform/ui/widgets.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/controls.h"

#include <algorithm>
#include <cmath>

ll::Ref<Autopilot> Autopilot::instance;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kStep = 0.25f;           // metres between the planned curve's samples
constexpr float kForwardSpeed = 4.5f;    // m/s, about 16 km/h
constexpr float kReverseSpeed = 1.8f;    // m/s
constexpr float kLateralAccel = 1.6f;    // m/s², what the curve's speed allows
constexpr float kPlannedBraking = 1.1f;  // m/s², gentle enough to stop on the mark
constexpr float kStopped = 0.05f;        // m/s
constexpr float kClutchUp = 1.2f;        // seconds to let the clutch up, moving off


// Heading in degrees, clockwise seen from above, 0 along +z.
float headingOf(const ll::Object& o) {
    ll::Vec3 f = ll::rotate(ll::worldPose(o).rotation, {0, 0, 1});
    return std::atan2(f.x, f.z) * 180 / kPi;
}

ll::DrivingControls* controls() {
    ll::Object* o = ll::scenes().find("Controller Buttons");
    return o ? o->getComponent<ll::DrivingControls>() : nullptr;
}

void setSwitch(const ll::Ref<ll::Toggle>& t, bool on) {
    if (ll::Toggle* toggle = t.get(); toggle && toggle->isOn != on) toggle->setIsOn(on);
}

ll::Vec2 forwardOf(float headingDeg) {
    float a = headingDeg * kPi / 180;
    return {std::sin(a), std::cos(a)};
}

ll::Vec2 rightOf(float headingDeg) {
    float a = headingDeg * kPi / 180;
    return {std::cos(a), -std::sin(a)};
}

float dot(ll::Vec2 a, ll::Vec2 b) {
    return a.x * b.x + a.y * b.y;
}

float dist(ll::Vec2 a, ll::Vec2 b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

float distToSegment(ll::Vec2 p, ll::Vec2 a, ll::Vec2 b) {
    ll::Vec2 ab{b.x - a.x, b.y - a.y};
    float l2 = dot(ab, ab);
    float t = l2 > 0 ? std::clamp(dot({p.x - a.x, p.y - a.y}, ab) / l2, 0.0f, 1.0f) : 0.0f;
    return dist(p, {a.x + ab.x * t, a.y + ab.y * t});
}

}  // namespace

bool Autopilot::demonstrating() {
    Autopilot* a = instance.get();
    return a && a->demo;
}

void Autopilot::onCreate() {
    instance = selfRef<Autopilot>();
}

void Autopilot::ShowMe() {
    if (ll::Object* popup = ll::scenes().find("popup"))
        if (auto* intro = popup->getComponent<LevelPopUpScript>()) intro->close();
    if (ll::Object* banner = ll::scenes().findPath("Canvas/demo")) banner->setActive(true);
    demo = true;
    Drive();
}

void Autopilot::Drive() {
    planned_ = plan();
    gather();
    clutchDown_ = true;
    driving = planned_;
    state = driving ? "driving" : "idle";
}

void Autopilot::Stop() {
    if (driving) pedals(false, false);
    driving = false;
    state = "idle";
}

void Autopilot::bind(ll::ClassBuilder<Autopilot>& b) {
    b.field("driving", &Autopilot::driving)
        .field("demo", &Autopilot::demo)
        .field("state", &Autopilot::state)
        .op("ShowMe", &Autopilot::ShowMe)
        .op("Drive", &Autopilot::Drive)
        .op("Stop", &Autopilot::Stop);
}

// The route: the car's start, then every arrow of the chosen track's path in
// driving order, with the track's stop zones put between the two arrows
// whose leg they lie on. Between two points the curve leaves and arrives
// along the points' headings (a cubic Hermite piece), which follows the
// arcs the tracks are laid out with.
bool Autopilot::plan() {
    path_.clear();
    stops_.clear();
    at_ = next_ = 0;
    CarScript* car = CarScript::instance.get();
    const int track = ll::prefs().getInt(PrefKeys::SelectedTrack);
    if (!car || track < 0 || static_cast<std::size_t>(track) >= car->Levelpath.size()) return false;
    ll::Object* path = car->Levelpath[static_cast<std::size_t>(track)].get();
    if (!path || path->childCount() == 0) return false;

    struct Way {
        ll::Vec2 p;
        float heading;
        bool reverse;
        StopPoint::Kind kind;
        ll::Ref<ll::Object> zone;
        bool stop;
    };
    std::vector<Way> ways{{flat(ll::worldPose(object()).position), headingOf(object()), false,
                           StopPoint::GearChange, nullptr, false}};
    for (std::size_t i = 0; i < path->childCount(); ++i) {
        ll::Object* c = path->child(i);
        if (c->destroyed()) continue;
        auto* arrow = c->getComponent<PathArrowScript>();
        if (!arrow) continue;
        const bool finish = c->tag() == Constants::GAMECOMLPLETE;
        // The finish is reached in whatever gear the leg into it is driven.
        const bool reverse = finish ? ways.back().reverse : arrow->Reverce;
        ways.push_back({flat(ll::worldPose(*c).position), headingOf(*c), reverse,
                        finish ? StopPoint::Finish : StopPoint::GearChange, nullptr, finish});
    }
    if (ways.size() < 2) return false;
    ways[0].reverse = ways[1].reverse;
    if (track >= 0 && static_cast<std::size_t>(track) < car->LevelObsticleSet.size())
        if (ll::Object* set = car->LevelObsticleSet[static_cast<std::size_t>(track)].get())
            ll::forEachObject(*set, [&](ll::Object& o) {
                if (!o.getComponent<StopScript>() || o.destroyed()) return;
                ll::Vec2 p = flat(ll::worldPose(o).position);
                std::size_t best = 1;
                float bestD = 1e9f;
                for (std::size_t i = 0; i + 1 < ways.size(); ++i) {
                    float d = distToSegment(p, ways[i].p, ways[i + 1].p);
                    if (d < bestD) bestD = d, best = i + 1;
                }
                ways.insert(
                    ways.begin() + static_cast<std::ptrdiff_t>(best),
                    Way{p, headingOf(o), ways[best].reverse, StopPoint::Zone, o.ref(), true});
            });
    // The car stops to change gear where the next leg runs the other way.
    for (std::size_t i = 1; i + 1 < ways.size(); ++i)
        if (ways[i + 1].reverse != ways[i].reverse) ways[i].stop = true;

    path_.push_back({ways[0].p, ways[1].reverse, -1});
    for (std::size_t i = 0; i + 1 < ways.size(); ++i) {
        const Way& a = ways[i];
        const Way& b = ways[i + 1];
        const float flip = b.reverse ? 180.0f : 0.0f;
        const ll::Vec2 ta = forwardOf(a.heading + flip), tb = forwardOf(b.heading + flip);
        const float len = std::max(dist(a.p, b.p), 0.01f);
        const int n = std::max(2, static_cast<int>(std::ceil(len / kStep)));
        for (int k = 1; k <= n; ++k) {
            float t = static_cast<float>(k) / static_cast<float>(n);
            float t2 = t * t, t3 = t2 * t;
            float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2,
                  h11 = t3 - t2;
            ll::Vec2 p{h00 * a.p.x + h10 * len * ta.x + h01 * b.p.x + h11 * len * tb.x,
                       h00 * a.p.y + h10 * len * ta.y + h01 * b.p.y + h11 * len * tb.y};
            path_.push_back({p, b.reverse, -1});
        }
        if (b.stop) {
            path_.back().stop = static_cast<int>(stops_.size());
            stops_.push_back({b.kind, b.zone});
        }
    }
    // Pure pursuit steers the rear axle onto the curve, so the curve the car's
    // centre must follow becomes the one its rear axle follows: half a
    // wheelbase behind the centre along the car's heading.
    if (auto* cc = object().getComponent<ll::CarController>()) {
        const float back = cc->wheelbase / 2 - cc->axleOffset;
        std::vector<ll::Vec2> rear(path_.size());
        for (std::size_t j = 0; j < path_.size(); ++j) {
            std::size_t a = j > 0 ? j - 1 : j, b = j + 1 < path_.size() ? j + 1 : j;
            if (path_[b].reverse != path_[j].reverse) b = j;
            if (a < j && path_[a].reverse != path_[j].reverse) a = j;
            ll::Vec2 d{path_[b].p.x - path_[a].p.x, path_[b].p.y - path_[a].p.y};
            float len = std::hypot(d.x, d.y);
            if (len < 1e-4f) {
                rear[j] = j > 0 ? rear[j - 1] : path_[j].p;
                continue;
            }
            float sign =
                path_[j].reverse ? -1.0f : 1.0f;  // the car faces against travel backing up
            rear[j] = {path_[j].p.x - sign * d.x / len * back,
                       path_[j].p.y - sign * d.y / len * back};
        }
        for (std::size_t j = 0; j < path_.size(); ++j) path_[j].p = rear[j];
    }
    next_ = 0;
    while (next_ + 1 < path_.size() && path_[next_].stop < 0) ++next_;
    return true;
}

void Autopilot::gather() {
    turns_.clear();
    breakers_.clear();
    lights_.clear();
    zebras_.clear();
    gradients_.clear();
    hillStart_ = 0;
    CarScript* car = CarScript::instance.get();
    const int track = ll::prefs().getInt(PrefKeys::SelectedTrack);
    if (!car || track < 0 || static_cast<std::size_t>(track) >= car->LevelObsticleSet.size()) return;
    ll::Object* set = car->LevelObsticleSet[static_cast<std::size_t>(track)].get();
    ll::Object* root = set ? set->parent() : nullptr;
    if (!root) return;
    ll::forEachObject(*root, [&](ll::Object& o) {
        if (o.getComponent<ExamTurn>()) turns_.push_back(o.ref());
        if (o.getComponent<ExamBreaker>()) breakers_.push_back(o.ref());
        if (o.getComponent<TrafficLight>()) lights_.push_back(o.ref());
        if (o.getComponent<ZebraCrossing>()) zebras_.push_back(o.ref());
        if (auto* s = o.getComponent<ExamStop>(); s && s->gradient) gradients_.push_back(o.ref());
    });
    turnState_.assign(turns_.size(), 0);
}

// The indicator on from well before each marked turn to just after it.
void Autopilot::signal() {
    ll::DrivingControls* dc = controls();
    if (!dc) return;
    const ll::Vec2 centre = flat(ll::worldPose(object()).position);
    const ll::Vec2 f = forwardOf(headingOf(object()));
    const ll::Vec2 front{centre.x + f.x * Examiner::kHalfLength, centre.y + f.y * Examiner::kHalfLength};
    for (std::size_t i = 0; i < turns_.size(); ++i) {
        ll::Object* o = turns_[i].get();
        auto* t = o ? o->getComponent<ExamTurn>() : nullptr;
        if (!t) continue;
        const ll::Vec2 at = GroundFrame(*o).local(front);
        if (turnState_[i] == 0 && std::abs(at.x) < 6 && at.y > -20 && at.y < 0) {
            turnState_[i] = 1;
            setSwitch(t->side < 0 ? dc->indicatorLeft : dc->indicatorRight, true);
        } else if (turnState_[i] == 1 && dist(centre, t->end) < 2.5f) {
            turnState_[i] = 2;
            setSwitch(dc->indicatorLeft, false);
            setSwitch(dc->indicatorRight, false);
        }
    }
}

float Autopilot::examinerCap(float speed, bool& hold) {
    hold = false;
    float cap = 1e9f;
    const ll::Vec2 centre = flat(ll::worldPose(object()).position);
    const ll::Vec2 f = forwardOf(headingOf(object()));
    auto ahead = [&](float by) { return ll::Vec2{centre.x + f.x * by, centre.y + f.y * by}; };
    // Over a breaker at walking pace, braking for it in good time.
    for (auto& r : breakers_) {
        ll::Object* o = r.get();
        auto* b = o ? o->getComponent<ExamBreaker>() : nullptr;
        if (!b) continue;
        const ll::Vec2 at = GroundFrame(*o).local(ahead(1.2f));
        if (std::abs(at.x) > b->width / 2 || at.y > 2.6f || at.y < -25) continue;
        const float slow = b->kmh / 3.6f * 0.7f;
        cap = std::min(cap, std::sqrt(slow * slow + 2 * kPlannedBraking * std::max(0.0f, -at.y - 1)));
    }
    // The brakes' reach at this speed: past it, an amber light is gone through.
    const float reach = speed * speed / (2 * kPlannedBraking) + 1.0f;
    for (auto& r : lights_) {
        ll::Object* o = r.get();
        auto* light = o ? o->getComponent<TrafficLight>() : nullptr;
        if (!light) continue;
        const ll::Vec2 at = GroundFrame(*o).local(ahead(Examiner::kHalfLength));
        if (std::abs(at.x) > light->width / 2 + 0.5f || at.y > 0 || at.y < -40) continue;
        const float d = -at.y;
        const bool stop = light->state == "red" || (light->state == "amber" && d > reach);
        if (!stop) continue;
        cap = std::min(cap, std::sqrt(2 * kPlannedBraking * std::max(0.0f, d - 0.5f)));
        if (d < 1.5f) hold = true;
    }
    // Nobody on the zebra, nor about to step onto it, before it is crossed.
    for (auto& r : zebras_) {
        ll::Object* o = r.get();
        auto* z = o ? o->getComponent<ZebraCrossing>() : nullptr;
        if (!z) continue;
        const ll::Vec2 at = GroundFrame(*o).local(ahead(Examiner::kHalfLength));
        const float edge = -at.y - z->size.y / 2;  // to the near edge
        if (std::abs(at.x) > z->size.x / 2 || edge < -0.2f || edge > 25) continue;
        const float crossing = (edge + z->size.y + 2 * Examiner::kHalfLength) / std::max(speed, 1.0f);
        if (!z->busyWithin(std::max(crossing, 2.5f))) continue;
        cap = std::min(cap, std::sqrt(2 * kPlannedBraking * std::max(0.0f, edge - 0.6f)));
        if (edge < 1.5f) hold = true;
    }
    return cap;
}

void Autopilot::pedals(bool gas, bool brake) {
    auto* car = object().getComponent<ll::CarController>();
    if (!car) return;
    if (auto* g = car->gasPedal.get()) g->setPressed(gas);
    if (auto* b = car->brakePedal.get()) b->setPressed(brake);
    // With the manual gearbox: the clutch down to stop (before the engine
    // would stall) and to change gear, let up gently to move off.
    if (car->manual) {
        const float kmh = std::abs(car->speedKmh());
        if (brake && kmh < 9)
            clutchDown_ = true;
        else if (gas)
            clutchDown_ = false;
    }
}

// The clutch follows what the pedals asked: floored at once, up over
// kClutchUp seconds, the way a learner lets it up to move off.
void Autopilot::clutch() {
    auto* car = object().getComponent<ll::CarController>();
    ll::Pedal* pedal = car ? car->clutchPedal.get() : nullptr;
    if (!car || !pedal || !car->manual) return;
    if (!car->engineRunning()) clutchDown_ = true;  // floored, it starts again
    const float dt = static_cast<float>(ll::Time::kFixedDeltaTime);
    float travel = pedal->travel;
    travel = clutchDown_ ? 1.0f : std::max(0.0f, travel - dt / kClutchUp);
    pedal->setTravel(travel);
}

float Autopilot::distanceToStop() const {
    float d = 0;
    for (std::size_t j = at_; j < next_; ++j) d += dist(path_[j].p, path_[j + 1].p);
    return d;
}

// Turning per metre over the next `span` metres of the curve.
float Autopilot::curvatureAhead(float span) const {
    float worst = 0, run = 0;
    for (std::size_t j = at_ + 1; j + 1 < path_.size() && j < next_ && run < span; ++j) {
        ll::Vec2 a{path_[j].p.x - path_[j - 1].p.x, path_[j].p.y - path_[j - 1].p.y};
        ll::Vec2 b{path_[j + 1].p.x - path_[j].p.x, path_[j + 1].p.y - path_[j].p.y};
        float la = std::hypot(a.x, a.y), lb = std::hypot(b.x, b.y);
        if (la < 1e-4f || lb < 1e-4f) continue;
        float turn = std::acos(std::clamp(dot(a, b) / (la * lb), -1.0f, 1.0f));
        worst = std::max(worst, turn / ((la + lb) / 2));
        run += lb;
    }
    return worst;
}

void Autopilot::onFixedUpdate() {
    if (!driving) return;
    control();
    clutch();
}

void Autopilot::control() {
    auto* car = object().getComponent<ll::CarController>();
    if (!car || path_.empty()) return;
    ll::DrivingControls* dc = controls();
    // Belted before it moves.
    if (dc && dc->seatBelt && !dc->seatBelt->isOn) {
        setSwitch(dc->seatBelt, true);
        pedals(false, true);
        return;
    }
    signal();
    const float heading = headingOf(object());
    const float speed = car->speedKmh() / 3.6f;  // signed, + forwards
    const ll::Vec2 fwd = forwardOf(heading), right = rightOf(heading);
    const ll::Vec2 centre = flat(ll::worldPose(object()).position);
    const float back = car->wheelbase / 2 - car->axleOffset;
    const ll::Vec2 pos{centre.x - fwd.x * back, centre.y - fwd.y * back};  // the rear axle

    // Progress along the curve: the nearest sample ahead, up to the next stop.
    std::size_t best = at_;
    float bestD = dist(pos, path_[at_].p);
    for (std::size_t j = at_; j <= next_ && j < at_ + 80; ++j) {
        float d = dist(pos, path_[j].p);
        if (d < bestD) bestD = d, best = j;
    }
    at_ = best;

    const bool reverse = path_[std::min(at_ + 1, next_)].reverse;
    const ll::Gear want = reverse ? ll::Gear::Reverse : ll::Gear::Forward;
    if (car->gear() != want) {
        pedals(false, true);
        state = "stopping";
        if (std::abs(speed) < kStopped)
            if (auto* lever = car->gearLever.get()) lever->setValue(reverse ? 1.0f : 0.0f);
        return;
    }

    const float toStop = distanceToStop();
    if (at_ >= next_ || toStop < 0.3f) {
        pedals(false, true);
        state = "stopping";
        if (std::abs(speed) >= kStopped) return;
        const int s = path_[next_].stop;
        if (s >= 0 && stops_[static_cast<std::size_t>(s)].kind == StopPoint::Finish) {
            state = "finished";
            return;
        }
        if (s >= 0 && stops_[static_cast<std::size_t>(s)].kind == StopPoint::Zone &&
            stops_[static_cast<std::size_t>(s)].zone) {
            state = "waiting";  // until the zone has seen the car at rest long enough
            // On a gradient the hand brake holds the car through the stop.
            ll::Object* zone = stops_[static_cast<std::size_t>(s)].zone.get();
            auto* exam = zone ? zone->getComponent<ExamStop>() : nullptr;
            if (exam && exam->gradient && dc) {
                setSwitch(dc->handBrake, true);
                hillStart_ = 1;
            }
            return;
        }
        if (next_ + 1 >= path_.size()) {
            state = "finished";
            return;
        }
        ++next_;
        while (next_ + 1 < path_.size() && path_[next_].stop < 0) ++next_;
        state = "driving";
        return;
    }
    state = "driving";

    // A hill start: gas against the hand brake, then the hand brake off.
    if (hillStart_ == 1 && dc) {
        hillStart_ = 2;
        hillTimer_ = 0;
    }
    if (hillStart_ == 2 && dc) {
        hillTimer_ += static_cast<float>(ll::Time::kFixedDeltaTime);
        if (auto* g = car->gasPedal.get()) g->setTravel(0.75f);
        if (auto* b = car->brakePedal.get()) b->setPressed(false);
        clutchDown_ = false;
        if (hillTimer_ < (car->manual ? 0.9f : 0.4f)) return;
        setSwitch(dc->handBrake, false);
        if (hillTimer_ < (car->manual ? 1.8f : 1.2f)) return;
        hillStart_ = 0;
    }

    // Steering: pure pursuit about the rear axle, which moves along the car's
    // heading both ways, so the same law steers forwards and backing up.
    const float lookahead = std::clamp(2.2f + 0.5f * std::abs(speed), 2.2f, 5.0f);
    ll::Vec2 target = path_[at_].p;
    float run = 0;
    for (std::size_t j = at_; j < next_ && run < lookahead; ++j) {
        run += dist(path_[j].p, path_[j + 1].p);
        target = path_[j + 1].p;
    }
    const ll::Vec2 to{target.x - pos.x, target.y - pos.y};
    const float dx = dot(to, right), dz = dot(to, fwd);
    const float l2 = std::max(dx * dx + dz * dz, 0.25f);
    const float wheelAngle = std::atan(car->wheelbase * 2 * dx / l2) * 180 / kPi;
    const float kmh = std::abs(speed) * 3.6f;
    float lock = car->maxSteerAngle;
    if (kmh > car->steerFadeStart) {
        float f = std::min(
            1.0f, (kmh - car->steerFadeStart) / (car->steerFadeSpeed - car->steerFadeStart));
        lock = car->maxSteerAngle + (car->highSpeedSteerAngle - car->maxSteerAngle) * f;
    }
    if (auto* wheel = car->steeringWheel.get())
        wheel->setValue(std::clamp(wheelAngle / lock, -1.0f, 1.0f));

    // Speed: the leg's pace, slower in tight curves, and a braking curve that
    // brings the car to rest on the next stop.
    float target_v = reverse ? kReverseSpeed : kForwardSpeed;
    const float k = curvatureAhead(4.0f);
    if (k > 1e-3f) target_v = std::min(target_v, std::sqrt(kLateralAccel / k));
    target_v =
        std::min(target_v, std::sqrt(2 * kPlannedBraking * std::max(0.0f, toStop - 0.2f)) + 0.15f);
    bool hold = false;
    target_v = std::min(target_v, examinerCap(std::abs(speed), hold));
    if (hold) {
        pedals(false, true);
        state = "waiting";
        return;
    }
    const bool wrongWay = reverse ? speed > 0.1f : speed < -0.1f;
    const float v = std::abs(speed);
    if (wrongWay || v > target_v + 0.3f)
        pedals(false, true);
    else if (v < target_v - 0.15f)
        pedals(true, false);
    else
        pedals(false, false);
}
