// A driver of the car that uses only the player's controls: the gas and
// brake pedals, the steering wheel and the gear lever. It follows the
// chosen track's arrows in order on a smooth curve through them (each
// arrow's heading is the curve's direction there), stops in every stop
// zone until the zone lets it go, changes gear at rest where the path
// turns from forward to reverse, and comes to rest in the finish.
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
    void control();
    void pedals(bool gas, bool brake);
    float distanceToStop() const;
    float curvatureAhead(float span) const;

    std::vector<Sample> path_;
    std::vector<StopPoint> stops_;
    std::size_t at_ = 0;    // nearest sample
    std::size_t next_ = 0;  // sample of the next stop
    bool planned_ = false;
};
