// A driver of the car that uses only the player's controls: the pedals, the
// steering wheel, the gear lever, the indicators, the seat belt and the hand
// brake. It follows the chosen track's arrows in order on a smooth curve
// through them (each arrow's heading is the curve's direction there), stops
// in every stop zone until the zone lets it go, changes gear at rest where
// the path turns from forward to reverse, and comes to rest in the finish.
// It drives as the examiner wants: belted before it moves, indicating at
// each turn the track marks and off after it, slow over speed breakers, at
// the stop line while the light is red or people are on the zebra, and on a
// gradient with the hand brake pulled through the stop and let off against
// the gas, so it never rolls back. With the manual gearbox it works the
// clutch too: down to stop and to change gear, up gently to move off.
//
// "Show me" on the intro popup runs it as a demonstration: nothing is
// recorded, and the level starts again when it ends. Tests and the driver
// start it with Drive() for a real run.
#pragma once

#include "platform/core/math.h"
#include "platform/core/script.h"

#include <string>
#include <vector>

class Autopilot : public ll::Script {
  public:
    static ll::Ref<Autopilot> instance;
    // True while a demonstration drives the level.
    static bool demonstrating();

    bool driving = false;
    bool demo = false;
    std::string state = "idle";  // idle, driving, stopping, waiting, finished

    void onCreate() override;
    void onFixedUpdate() override;
    void ShowMe();
    void Drive();
    void Stop();
    static void bind(ll::ClassBuilder<Autopilot>& b);

  private:
    struct Sample {
        ll::Vec2 p;
        bool reverse;
        int stop;  // index into stops_ when the car must come to rest here, else -1
    };
    struct StopPoint {
        enum Kind { GearChange, Zone, Finish } kind;
        ll::Ref<ll::Object> zone;
    };
    bool plan();
    void gather();
    void control();
    void pedals(bool gas, bool brake);
    // The fastest it may go here for what lies ahead (m/s), and whether it
    // must wait where it is for a light or the zebra.
    float examinerCap(float speed, bool& hold);
    void signal();
    void clutch();
    float distanceToStop() const;
    float curvatureAhead(float span) const;

    std::vector<Sample> path_;
    std::vector<StopPoint> stops_;
    std::size_t at_ = 0;    // nearest sample
    std::size_t next_ = 0;  // sample of the next stop
    bool planned_ = false;
    // What the track's examiner looks at (see Examiner.h and Traffic.h).
    std::vector<ll::Ref<ll::Object>> turns_, breakers_, lights_, zebras_, gradients_;
    std::vector<int> turnState_;  // per turn: 0 ahead, 1 signalling, 2 done
    int hillStart_ = 0;           // 0 none, 1 stopped with the hand brake, 2 pulling against it
    float hillTimer_ = 0;
    bool clutchDown_ = true;  // manual gearbox: what the clutch is asked to do
};
