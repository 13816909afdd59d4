// Vibration as the rumble of a connected game controller, through SDL2.
// Without a controller every call does nothing. Built only when LL_WITH_SDL
// is defined for this file and SDL2 is linked (the desktop player does both):
//
//     ll::setVibrationBackend(ll::makeSdlVibration());
#pragma once

#include "platform/input/vibration.h"

#include <memory>

namespace ll {

std::unique_ptr<VibrationBackend> makeSdlVibration();

}  // namespace ll
