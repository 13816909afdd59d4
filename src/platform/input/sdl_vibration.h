// Vibration as the rumble of a connected game controller, through SDL2.
// Without a controller every call does nothing. Like every sdl_*.cpp of the
// platform it belongs with the window's code, which links SDL2; the desktop
// player installs it at start:
//
//     ll::setVibrationBackend(ll::makeSdlVibration());
#pragma once

#include "platform/input/vibration.h"

#include <memory>

namespace ll {

std::unique_ptr<VibrationBackend> makeSdlVibration();

}  // namespace ll
