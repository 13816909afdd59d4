// Puts the on-screen steering wheel on the side of the screen the player
// chose on the home screen's settings panel, and the pedals and the gear
// lever on the other side. It sits on the level's driving controls.
//
// The stored "SteeringCheckLR" is the state of the settings switch: 1 shows
// its "Left" face (the wheel on the left), 0, the default, its "Right" face
// (the wheel on the right, as in a right-hand-drive car, with the gear lever
// at the left hand). The controls are laid out with the wheel on the left;
// for the right the listed controls are mirrored across the screen's middle
// when the level starts.
#pragma once

#include "platform/core/script.h"

#include <string>
#include <vector>

class SteeringSide : public ll::Script {
  public:
    // The children of this object that change sides: the wheel, then the
    // pedals and the gear lever.
    std::vector<std::string> mirrored{"SteeringWheel", "Brake", "Gas",        "GearLever", "Clutch",
                                      "Indicators",    "Cabin", "Speed",      "Gear"};
    std::string side;  // "left" or "right" once the level has started

    void onStart() override;
    static void bind(ll::ClassBuilder<SteeringSide>& b);
};
