// Vibration in the web player (see vibration_browser.cpp); the web player
// installs it at start:
//
//     ll::setVibrationBackend(ll::makeBrowserVibration());
#pragma once

#include "platform/input/vibration.h"

#include <memory>

namespace ll {

std::unique_ptr<VibrationBackend> makeBrowserVibration();

}  // namespace ll
