#include "platform/vehicle/gear.h"

#include <algorithm>
#include <cmath>

namespace ll {

namespace {
// The manual lever's stop: 0 first, 1 second, 2 neutral, 3 reverse.
int manualStop(float value) {
    return std::clamp(static_cast<int>(std::nearbyint(static_cast<double>(value) * 3.0)), 0, 3);
}
}  // namespace

Gear gearFromLever(float value, int steps) {
    if (steps == 4) {
        int stop = manualStop(value);
        return stop <= 1 ? Gear::Forward : stop == 2 ? Gear::Neutral : Gear::Reverse;
    }
    // std::nearbyint rounds halves to even in the default rounding mode.
    auto g = static_cast<int>(std::nearbyint(static_cast<double>(value) * 2.0));
    return static_cast<Gear>(std::clamp(g, 0, 2));
}

int forwardGearFromLever(float value, int steps) {
    if (gearFromLever(value, steps) != Gear::Forward) return 0;
    return steps == 4 ? manualStop(value) + 1 : 1;
}

float leverValue(Gear gear, int steps) {
    if (steps == 4) return gear == Gear::Forward ? 0.0f : gear == Gear::Neutral ? 2.0f / 3 : 1.0f;
    return static_cast<float>(static_cast<int>(gear)) * 0.5f;
}

std::string_view gearName(Gear gear) {
    switch (gear) {
        case Gear::Forward:
            return "forward";
        case Gear::Neutral:
            return "neutral";
        case Gear::Reverse:
            return "reverse";
    }
    return "forward";
}

}  // namespace ll
