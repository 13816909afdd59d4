// The car of a driving level: shows the chosen track's path and obstacles,
// takes the track's start pose, frames the chase camera on the test drive,
// and ends the level when it hits a hazard (an object tagged "GameOver").
#pragma once

#include "driving/GameScript.h"
#include "platform/core/script.h"

#include <vector>

class CarScript : public ll::Script {
  public:
    static ll::Ref<CarScript> instance;

    std::vector<ll::Ref<ll::Object>> Levelpath;
    std::vector<ll::Ref<ll::Object>> LevelStartPoint;
    std::vector<ll::Ref<ll::Object>> LevelObsticleSet;
    ll::Ref<GameScript> GameSCRIPT;

    void onCreate() override;
    void onStart() override;
    void onCollisionEnter(ll::Object& other) override;
    // A hazard that stops nothing (a tape) reports its touch as a volume.
    void onTriggerEnter(ll::Object& other) override;
    void FailLevel();
    static void bind(ll::ClassBuilder<CarScript>& b);

  private:
    void touched(ll::Object& hazard);
};

// A barrier tape between two poles: a touch breaks the piece touched, so it
// is never drawn through the car that went into it.
class BarrierTape : public ll::Script {
  public:
    bool broken = false;
    void onTriggerEnter(ll::Object& other) override;
    static void bind(ll::ClassBuilder<BarrierTape>& b);
};

// Cuts the throttle for good: the "Gas" button stops taking presses and its
// pedal's block flag holds its output at 0 (after a hazard, at the finish).
void blockGasPedal();
