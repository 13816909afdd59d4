// The examiner: judges a drive the way the test does, by the criteria the
// track's file names (TrackInfo.criteria), on every physics step.
//
// The track lays out what it judges as components on its objects (made by
// tools/tracks/trackgen.py): stop lines on stop zones (ExamStop), turns to
// indicate (ExamTurn), speed limits (ExamLimit), speed breakers
// (ExamBreaker), lanes with a centre line (ExamLane), the parking bay on the
// finish (ExamBay), named places (ExamPlace), and the town's traffic light
// and zebra crossing (see Traffic.h).
//
// Criteria and their weights:
//   contact     a pole, cone, kerb, tape, car or person touched   major
//   stopZone    a stop zone left before it let the car go          major
//   stopLine    the front bumper past the stop line before the stop major
//   rollBack    more than `rollBack` back after the gradient stop  major
//   redLight    over the light's stop line on red                  major
//   zebra       onto the zebra while someone is on it              major
//   seatBelt    moving off unbelted                                minor
//   handBrake   no hand brake in the gradient stop; driving with it on  minor
//   indicators  no (or the wrong) indicator at a turn; left on after    minor
//   lane        a wheel over the centre line                       minor
//   speedLimit  over a posted limit                                minor
//   breaker     a speed breaker taken above its speed              minor
//   bay         not straight, or not inside the bay, at the finish minor
//   stall       the engine stalled (manual gearbox)                minor
// A minor fault costs points and a message; a major one fails the level two
// seconds later, with the failed screen naming it and where.
#pragma once

#include "platform/core/math.h"
#include "platform/core/script.h"

#include <string>
#include <vector>

struct ExamFault;

// A named place of a track, for "where" a fault happened.
class ExamPlace : public ll::Component {
  public:
    std::string name;  // string key
    static void bind(ll::ClassBuilder<ExamPlace>& b);
};

// On a stop zone: its painted stop line, `line` metres ahead of the zone's
// centre along its heading (the line's near edge), which the front bumper
// must not pass before the zone lets the car go. On a gradient the car must
// not roll back more than `rollBack` metres once stopped and the hand brake
// must be pulled.
class ExamStop : public ll::Component {
  public:
    float line = 0;
    float width = 3.2f;
    bool gradient = false;
    float rollBack = 0.3f;
    std::string place;
    static void bind(ll::ClassBuilder<ExamStop>& b);
};

// At the start of a turn (its object stands there, facing along the road
// into it): the indicator `side` (-1 left, 1 right) must be on when the car
// gets there, and off once it is `clearAfter` metres past `end`.
class ExamTurn : public ll::Component {
  public:
    int side = -1;
    ll::Vec2 end;  // world x, z where the turn ends
    float clearAfter = 8;
    std::string place;
    static void bind(ll::ClassBuilder<ExamTurn>& b);
};

// A stretch under a posted speed limit: `size` [across, along] round the object.
class ExamLimit : public ll::Component {
  public:
    float kmh = 30;
    ll::Vec2 size{7, 50};
    std::string place;
    static void bind(ll::ClassBuilder<ExamLimit>& b);
};

// A speed breaker across the road at the object, `width` wide.
class ExamBreaker : public ll::Component {
  public:
    float kmh = 10;
    float width = 7;
    std::string place;
    static void bind(ll::ClassBuilder<ExamBreaker>& b);
};

// A lane `size` [across, along] round the object; its centre line is on the
// side `centreSide` (1 right, -1 left, seen along the object's heading).
class ExamLane : public ll::Component {
  public:
    ll::Vec2 size{3.5f, 50};
    int centreSide = 1;
    std::string place;
    static void bind(ll::ClassBuilder<ExamLane>& b);
};

// On the finish of a parking track: the bay, `size` round the object; the
// car must stand within `angle` degrees of its lines and `offset` metres of
// its middle across.
class ExamBay : public ll::Component {
  public:
    ll::Vec2 size{2.8f, 5.0f};
    float angle = 8;
    float offset = 0.4f;
    std::string place;
    static void bind(ll::ClassBuilder<ExamBay>& b);
};

class Examiner : public ll::Script {
  public:
    static ll::Ref<Examiner> instance;
    // Car body: half its width and half its length, metres.
    static constexpr float kHalfWidth = 0.825f;
    static constexpr float kHalfLength = 1.85f;

    bool judging = false;
    int faults = 0;  // marked so far
    int points = 100;
    std::string last;  // the last fault's kind

    void onCreate() override;
    void onStart() override;
    void onFixedUpdate() override;
    // A hazard (tagged "GameOver") touched: the car's own handling fails the level.
    void touched(const ll::Object& hazard);
    // A stop zone left before it let the car go.
    void leftZone(const ll::Object& zone);
    float drivenSeconds() const { return driven_; }
    void FailLevel();
    static void bind(ll::ClassBuilder<Examiner>& b);

  private:
    struct StopWatch {
        ll::Ref<ll::Object> zone;
        // A copy of the zone's ExamStop: the zone goes once it lets the car go.
        struct {
            float line = 0, width = 3.2f, rollBack = 0.3f;
            bool gradient = false;
            std::string place;
        } stop;
        bool warned = false, waitShown = false, stopped = false, handBrake = false;
        bool done = false;
        float stopAt = 0;  // the front bumper's place along the zone when it stopped
        ll::Vec2 at, fwd{0, 1};  // the zone's place and heading on the ground
    };
    struct TurnWatch {
        const ExamTurn* turn = nullptr;
        int state = 0;  // 0 ahead, 1 in it, 2 past its end, 3 done
        bool warned = false, offWarned = false, approached = false;
    };
    struct ZoneWatch {
        const ll::Component* element = nullptr;
        bool inside = false, over = false;
        float lastAlong = 0;
        bool known = false;
    };
    void gather();
    void minor(const std::string& kind, const std::string& place, ll::Vec2 at,
               const std::string& message = {});
    void major(const std::string& kind, const std::string& place, ll::Vec2 at);
    const ExamFault& mark(const std::string& kind, bool isMajor, std::string place, ll::Vec2 at);
    std::string placeNear(ll::Vec2 at) const;
    bool judges(const char* criterion) const;
    void say(const std::string& key);

    std::vector<StopWatch> stops_;
    std::vector<TurnWatch> turns_;
    std::vector<ZoneWatch> limits_, breakers_, lanes_, lights_, zebras_;
    std::vector<const ExamPlace*> places_;
    ll::Ref<ll::Object> finish_;
    bool bayChecked_ = false, failing_ = false, beltChecked_ = false, handBrakeDriving_ = false;
    bool beltWarned_ = false;
    int stalls_ = 0;
    float driven_ = 0, sinceSample_ = 0;
    ll::Vec2 start_{};
};
