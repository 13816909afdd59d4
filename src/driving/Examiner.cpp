#include "driving/Examiner.h"

#include "common/Constants.h"
#include "common/PrefKeys.h"
#include "driving/Autopilot.h"
#include "driving/CarScript.h"
#include "driving/DriveCoach.h"
#include "driving/ExamRecord.h"
#include "driving/GameScript.h"
#include "driving/GroundFrame.h"
#include "driving/PathArrowScript.h"
#include "driving/Results.h"
#include "driving/Traffic.h"
#include "platform/core/log.h"
#include "platform/core/pose.h"
#include "platform/core/prefs.h"
#include "platform/core/scenes.h"
#include "platform/core/time.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/controls.h"

#include <algorithm>
#include <cmath>

ll::Ref<Examiner> Examiner::instance;

namespace {

float dist(ll::Vec2 a, ll::Vec2 b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

ll::DrivingControls* drivingControls() {
    ll::Object* o = ll::scenes().find("Controller Buttons");
    return o ? o->getComponent<ll::DrivingControls>() : nullptr;
}

bool isOn(const ll::Ref<ll::Toggle>& t) {
    const ll::Toggle* toggle = t.get();
    return toggle && toggle->isOn;
}

// The kind of thing touched, from the name the track tool gives it.
std::string touchedKind(const ll::Object& o) {
    const std::string& n = o.name();
    auto starts = [&](const char* p) { return n.rfind(p, 0) == 0; };
    if (starts("Pole")) return "fault.touched.pole";
    if (starts("Cone")) return "fault.touched.cone";
    if (starts("Kerb") || starts("RampKerb")) return "fault.touched.kerb";
    if (starts("Ribbon")) return "fault.touched.tape";
    if (starts("Bollard")) return "fault.touched.bollard";
    if (starts("ParkedCar")) return "fault.touched.parkedCar";
    if (starts("TrafficCar")) return "fault.touched.car";
    if (starts("Pedestrian")) return "fault.touched.person";
    return "fault.touched.other";
}

}  // namespace

// ---- track elements ---------------------------------------------------------

void ExamPlace::bind(ll::ClassBuilder<ExamPlace>& b) {
    b.field("name", &ExamPlace::name);
}

void ExamStop::bind(ll::ClassBuilder<ExamStop>& b) {
    b.field("line", &ExamStop::line)
        .field("width", &ExamStop::width)
        .field("gradient", &ExamStop::gradient)
        .field("rollBack", &ExamStop::rollBack)
        .field("place", &ExamStop::place);
}

void ExamTurn::bind(ll::ClassBuilder<ExamTurn>& b) {
    b.field("side", &ExamTurn::side)
        .field("end", &ExamTurn::end)
        .field("clearAfter", &ExamTurn::clearAfter)
        .field("place", &ExamTurn::place);
}

void ExamLimit::bind(ll::ClassBuilder<ExamLimit>& b) {
    b.field("kmh", &ExamLimit::kmh).field("size", &ExamLimit::size).field("place", &ExamLimit::place);
}

void ExamBreaker::bind(ll::ClassBuilder<ExamBreaker>& b) {
    b.field("kmh", &ExamBreaker::kmh)
        .field("width", &ExamBreaker::width)
        .field("place", &ExamBreaker::place);
}

void ExamLane::bind(ll::ClassBuilder<ExamLane>& b) {
    b.field("size", &ExamLane::size)
        .field("centreSide", &ExamLane::centreSide)
        .field("place", &ExamLane::place);
}

void ExamBay::bind(ll::ClassBuilder<ExamBay>& b) {
    b.field("size", &ExamBay::size)
        .field("angle", &ExamBay::angle)
        .field("offset", &ExamBay::offset)
        .field("place", &ExamBay::place);
}

// ---- the examiner -----------------------------------------------------------

void Examiner::onCreate() {
    instance = selfRef<Examiner>();
}

void Examiner::onStart() {
    const int track = ll::prefs().getInt(PrefKeys::SelectedTrack);
    gather();
    if (Autopilot::demonstrating()) return;
    ExamRecord& r = examRecord();
    r.start(track);
    CarScript* car = CarScript::instance.get();
    ll::Object* trackObject =
        car && track >= 0 && static_cast<std::size_t>(track) < car->Levelpath.size() &&
                car->Levelpath[static_cast<std::size_t>(track)]
            ? car->Levelpath[static_cast<std::size_t>(track)]->parent()
            : nullptr;
    if (auto* info = trackObject ? trackObject->getComponent<TrackInfo>() : nullptr) {
        r.criteria = info->criteria;
        r.title = info->title;
        r.map.sprite = info->map.name;
        r.map.size = info->mapSize;
        r.map.origin = info->mapOrigin;
        r.map.offset = info->mapOffset;
        r.map.scale = info->mapScale;
        r.map.turned = info->mapTurned;
    }
    judging = true;
    start_ = flat(ll::worldPose(object()).position);
    if (auto* cc = object().getComponent<ll::CarController>()) stalls_ = cc->stalls();
}

bool Examiner::judges(const char* criterion) const {
    return judging && examRecord().judges(criterion);
}

// The chosen track's elements, found once: the track is laid out whole when
// the level starts and only stop zones go away during it.
void Examiner::gather() {
    CarScript* car = CarScript::instance.get();
    const int track = ll::prefs().getInt(PrefKeys::SelectedTrack);
    if (!car || track < 0 || static_cast<std::size_t>(track) >= car->LevelObsticleSet.size())
        return;
    ll::Object* set = car->LevelObsticleSet[static_cast<std::size_t>(track)].get();
    ll::Object* path = car->Levelpath[static_cast<std::size_t>(track)].get();
    ll::Object* root = set ? set->parent() : nullptr;
    if (!root) return;
    ll::forEachObject(*root, [&](ll::Object& o) {
        if (auto* s = o.getComponent<ExamStop>()) {
            StopWatch w;
            w.zone = o.ref();
            w.stop.line = s->line;
            w.stop.width = s->width;
            w.stop.gradient = s->gradient;
            w.stop.rollBack = s->rollBack;
            w.stop.place = s->place;
            stops_.push_back(std::move(w));
        }
        if (auto* t = o.getComponent<ExamTurn>()) turns_.push_back({t});
        if (auto* l = o.getComponent<ExamLimit>()) limits_.push_back({l});
        if (auto* b = o.getComponent<ExamBreaker>()) breakers_.push_back({b});
        if (auto* l = o.getComponent<ExamLane>()) lanes_.push_back({l});
        if (auto* l = o.getComponent<TrafficLight>()) lights_.push_back({l});
        if (auto* z = o.getComponent<ZebraCrossing>()) zebras_.push_back({z});
        if (auto* p = o.getComponent<ExamPlace>()) places_.push_back(p);
    });
    if (path)
        for (std::size_t i = 0; i < path->childCount(); ++i)
            if (path->child(i)->tag() == Constants::GAMECOMLPLETE) finish_ = path->child(i)->ref();
}

std::string Examiner::placeNear(ll::Vec2 at) const {
    std::string best;
    float bestD = 25;
    for (const ExamPlace* p : places_) {
        float d = dist(at, flat(ll::worldPose(p->object()).position));
        if (d < bestD) bestD = d, best = p->name;
    }
    return best;
}

const ExamFault& Examiner::mark(const std::string& kind, bool isMajor, std::string place,
                                ll::Vec2 at) {
    ExamFault f;
    f.kind = kind;
    f.major = isMajor;
    f.place = place.empty() ? placeNear(at) : std::move(place);
    f.at = at;
    f.time = driven_;
    ++faults;
    last = kind;
    ll::logInfo("Examiner: " + std::string(isMajor ? "major" : "minor") + " fault " + kind +
                (f.place.empty() ? std::string() : " " + f.place));
    const ExamFault& added = examRecord().add(f);
    points = examRecord().score();
    return added;
}

void Examiner::say(const std::string& key) {
    if (DriveCoach* c = DriveCoach::instance.get()) c->say(key);
}

void Examiner::minor(const std::string& kind, const std::string& place, ll::Vec2 at,
                     const std::string& message) {
    if (!judging || failing_) return;
    mark(kind, false, place, at);
    say(message.empty() ? kind : message);
}

void Examiner::major(const std::string& kind, const std::string& place, ll::Vec2 at) {
    if (!judging || failing_) return;
    failing_ = true;
    mark(kind, true, place, at);
    say(kind);
    if (GameScript* game = GameScript::instance.get()) {
        game->canCount = false;
        game->doOnce = true;
    }
    blockGasPedal();
    schedule("FailLevel", 2);
}

void Examiner::FailLevel() {
    if (GameScript* game = GameScript::instance.get()) game->LevelFailed();
}

void Examiner::touched(const ll::Object& hazard) {
    if (!judging || failing_ || !examRecord().judges("contact")) return;
    // The car's own handling of the touch fails the level; here it is only marked.
    failing_ = true;
    ll::Vec2 at = flat(ll::worldPose(object()).position);
    mark(touchedKind(hazard), true, {}, at);
    say(touchedKind(hazard));
}

void Examiner::leftZone(const ll::Object& zone) {
    if (!judging || failing_) return;
    failing_ = true;
    std::string place;
    if (auto* s = zone.getComponent<ExamStop>()) place = s->place;
    mark("fault.zoneLeft", true, place, flat(ll::worldPose(object()).position));
}

void Examiner::onFixedUpdate() {
    if (!judging) return;
    auto* cc = object().getComponent<ll::CarController>();
    if (!cc) return;
    const float dt = static_cast<float>(ll::Time::kFixedDeltaTime);
    const GroundFrame car(object());
    const float kmh = cc->speedKmh();
    const float speed = std::abs(kmh);
    const ll::Vec2 front{car.at.x + car.fwd.x * kHalfLength, car.at.y + car.fwd.y * kHalfLength};
    const ll::Vec2 frontAxle{car.at.x + car.fwd.x * 1.2f, car.at.y + car.fwd.y * 1.2f};
    ExamRecord& rec = examRecord();

    // The bay is judged as the finish is reached (before the level ends).
    if (!bayChecked_ && finish_)
        if (auto* arrow = finish_->getComponent<PathArrowScript>(); arrow && arrow->a == 1) {
            bayChecked_ = true;
            if (auto* bay = finish_->getComponent<ExamBay>(); bay && judges("bay")) {
                const GroundFrame f(*finish_);
                ll::Vec2 at = f.local(car.at);
                float turn = std::fmod(std::abs(car.headingDeg() - f.headingDeg()), 180.0f);
                turn = std::min(turn, 180 - turn);
                if (turn > bay->angle)
                    minor("fault.bayAngle", bay->place, car.at);
                else if (std::abs(at.x) > bay->offset ||
                         std::abs(at.y) > bay->size.y / 2 - kHalfLength + 0.3f)
                    minor("fault.bayOffset", bay->place, car.at);
            }
        }
    GameScript* game = GameScript::instance.get();
    if (failing_ || (game && game->doOnce)) return;

    driven_ += dt;
    sinceSample_ += dt;
    const bool reverse = cc->gear() == ll::Gear::Reverse;
    if (rec.path.empty() || (sinceSample_ >= 0.1f && dist(rec.path.back().at, car.at) >= 0.25f)) {
        rec.path.push_back({car.at, reverse});
        sinceSample_ = 0;
    }

    ll::DrivingControls* dc = drivingControls();
    const bool belt = dc && isOn(dc->seatBelt);
    const bool handBrake = dc && isOn(dc->handBrake);
    const int indicator = dc ? (isOn(dc->indicatorLeft) ? -1 : isOn(dc->indicatorRight) ? 1 : 0) : 0;

    if (judges("seatBelt") && !beltChecked_) {
        if (dist(car.at, start_) > 1.0f) {
            beltChecked_ = true;
            if (!belt) minor("fault.seatBelt", "place.start", car.at, "msg.seatBelt");
        } else if (!belt && !beltWarned_ && cc->throttle() > 0.05f) {
            beltWarned_ = true;
            say("msg.seatBelt");
        }
    }
    if (judges("stall") && cc->stalls() > stalls_) {
        stalls_ = cc->stalls();
        minor("fault.stall", {}, car.at, "msg.stalled");
    }
    if (judges("handBrake")) {
        if (handBrake && speed > 3 && !handBrakeDriving_) {
            handBrakeDriving_ = true;
            minor("fault.handBrakeOn", {}, car.at, "msg.handBrakeOff");
        } else if (!handBrake) {
            handBrakeDriving_ = false;
        }
    }

    for (StopWatch& w : stops_) {
        if (w.done) continue;
        ll::Object* zone = w.zone.get();
        const bool gone = !zone || zone->destroyed();
        auto* script = gone ? nullptr : zone->getComponent<StopScript>();
        // Once the zone has let the car go only the gradient's watch goes on,
        // in the zone's frame as it was.
        if (gone && !(w.stopped && w.stop.gradient)) {
            w.done = true;
            continue;
        }
        if (!gone) {
            const GroundFrame zf(*zone);
            w.at = zf.at;
            w.fwd = zf.fwd;
        }
        GroundFrame f(object());
        f.at = w.at;
        f.fwd = w.fwd;
        f.right = {w.fwd.y, -w.fwd.x};
        const ll::Vec2 fr = f.local(front);
        const float lineAt = w.stop.line;
        const bool inLane = std::abs(fr.x) < w.stop.width / 2 + 0.5f;
        if (script) {
            if (inLane && !w.warned && fr.y < lineAt && fr.y > lineAt - 10 && speed > 4) {
                w.warned = true;
                say("msg.stopBehindLine");
            }
            if (inLane && fr.y > lineAt && fr.y < lineAt + 6 && judges("stopLine")) {
                major("fault.stopLine", w.stop.place, car.at);
                return;
            }
            if (script->a == 1 && !w.stopped) {
                w.stopped = true;
                w.stopAt = fr.y;
            }
            if (w.stopped && !w.waitShown && cc->throttle() > 0.05f && !w.stop.gradient) {
                w.waitShown = true;
                say("msg.waitForZone");
            }
        }
        if (w.stopped && w.stop.gradient) {
            if (handBrake) w.handBrake = true;
            if (judges("rollBack") && w.stopAt - fr.y > w.stop.rollBack) {
                major("fault.rollBack", w.stop.place, car.at);
                return;
            }
            if (gone && fr.y > w.stopAt + 2.0f) {
                w.done = true;
                if (!w.handBrake && judges("handBrake"))
                    minor("fault.handBrake", w.stop.place, car.at, "msg.handBrake");
            }
        }
    }

    if (judges("indicators"))
        for (TurnWatch& w : turns_) {
            if (w.state >= 3) continue;
            const GroundFrame f(w.turn->object());
            const ll::Vec2 fr = f.local(front);
            const bool right = indicator == w.turn->side;
            if (w.state == 0) {
                // A turn is judged for a car that comes to it along the road.
                const float along = car.fwd.x * f.fwd.x + car.fwd.y * f.fwd.y;
                if (std::abs(fr.x) > 6 || fr.y < -14 || along < 0.5f) continue;
                if (fr.y < 0) {
                    w.approached = true;
                    if (!right && !w.warned && fr.y > -12) {
                        w.warned = true;
                        say("msg.indicator");
                    }
                    continue;
                }
                if (!w.approached) continue;
                w.state = 1;
                if (!right)
                    minor(indicator == 0 ? "fault.indicator" : "fault.indicatorWrong",
                          w.turn->place, car.at, "msg.indicator");
            } else if (w.state == 1) {
                if (dist(car.at, w.turn->end) < 4) w.state = 2;
            } else if (w.state == 2) {
                const float past = dist(car.at, w.turn->end);
                if (indicator != 0 && past > w.turn->clearAfter / 2 && !w.offWarned) {
                    w.offWarned = true;
                    say("msg.indicatorOff");
                }
                if (past > w.turn->clearAfter) {
                    w.state = 3;
                    if (indicator != 0)
                        minor("fault.indicatorLeftOn", w.turn->place, car.at, "msg.indicatorOff");
                }
            }
        }

    if (judges("speedLimit"))
        for (ZoneWatch& w : limits_) {
            auto* l = static_cast<const ExamLimit*>(w.element);
            const ll::Vec2 at = GroundFrame(l->object()).local(car.at);
            const bool inside = std::abs(at.x) < l->size.x / 2 && std::abs(at.y) < l->size.y / 2;
            if (inside && speed > l->kmh + 1 && !w.over) {
                w.over = true;
                minor("fault.speed", l->place, car.at, "msg.slowDown");
            } else if (!inside || speed < l->kmh) {
                w.over = false;
            }
        }

    if (judges("breaker"))
        for (ZoneWatch& w : breakers_) {
            auto* b = static_cast<const ExamBreaker*>(w.element);
            const ll::Vec2 at = GroundFrame(b->object()).local(frontAxle);
            const bool across = std::abs(at.x) < b->width / 2;
            // A crossing is a step over the line, not a car put down beyond it.
            const bool crossed = w.known && (w.lastAlong < 0) != (at.y < 0) &&
                                 std::abs(at.y - w.lastAlong) < 1.0f;
            if (across && crossed && speed > b->kmh)
                minor("fault.breaker", b->place, car.at, "msg.breaker");
            else if (across && !w.over && at.y < -3 && at.y > -12 && speed > b->kmh + 4) {
                w.over = true;
                say("msg.breaker");
            }
            w.lastAlong = at.y;
            w.known = true;
        }

    if (judges("lane"))
        for (ZoneWatch& w : lanes_) {
            auto* l = static_cast<const ExamLane*>(w.element);
            const GroundFrame f(l->object());
            const ll::Vec2 c = f.local(car.at);
            if (std::abs(c.y) > l->size.y / 2 || std::abs(c.x) > l->size.x) {
                w.over = false;
                continue;
            }
            float worst = -1e9f;
            for (float sx : {-1.0f, 1.0f})
                for (float sz : {-1.0f, 1.0f}) {
                    ll::Vec2 corner{car.at.x + car.right.x * sx * kHalfWidth +
                                        car.fwd.x * sz * kHalfLength,
                                    car.at.y + car.right.y * sx * kHalfWidth +
                                        car.fwd.y * sz * kHalfLength};
                    worst = std::max(worst, f.local(corner).x * static_cast<float>(l->centreSide));
                }
            if (worst > l->size.x / 2 + 0.05f && !w.over) {
                w.over = true;
                minor("fault.lane", l->place, car.at, "msg.lane");
            } else if (worst < l->size.x / 2 - 0.1f) {
                w.over = false;
            }
        }

    if (judges("redLight"))
        for (ZoneWatch& w : lights_) {
            auto* light = static_cast<const TrafficLight*>(w.element);
            const ll::Vec2 at = GroundFrame(light->object()).local(front);
            const bool across = std::abs(at.x) < light->width / 2 + 0.5f;
            const bool crossed = w.known && w.lastAlong < 0 && at.y >= 0 && at.y - w.lastAlong < 1.0f;
            if (across && crossed && light->state == "red") {
                major("fault.redLight", light->place, car.at);
                return;
            }
            if (across && !w.over && at.y < -2 && at.y > -25 && light->state != "green" &&
                speed > 5) {
                w.over = true;
                say("msg.redLight");
            } else if (light->state == "green") {
                w.over = false;
            }
            w.lastAlong = at.y;
            w.known = true;
        }

    if (judges("zebra"))
        for (ZoneWatch& w : zebras_) {
            auto* z = static_cast<const ZebraCrossing*>(w.element);
            const ll::Vec2 at = GroundFrame(z->object()).local(front);
            const bool onIt = std::abs(at.x) < z->size.x / 2 && std::abs(at.y) < z->size.y / 2;
            if (onIt && z->occupied() && speed > 0.5f) {
                major("fault.zebra", z->place, car.at);
                return;
            }
            if (!w.over && std::abs(at.x) < z->size.x / 2 && at.y < -z->size.y / 2 &&
                at.y > -18 && z->busyWithin(2)) {
                w.over = true;
                say("msg.zebra");
            } else if (!z->busyWithin(2)) {
                w.over = false;
            }
        }
}

void Examiner::bind(ll::ClassBuilder<Examiner>& b) {
    b.field("judging", &Examiner::judging)
        .field("faults", &Examiner::faults)
        .field("points", &Examiner::points)
        .field("last", &Examiner::last)
        .op("FailLevel", &Examiner::FailLevel);
}
