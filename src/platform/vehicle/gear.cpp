#include "platform/vehicle/gear.h"

#include <algorithm>
#include <cmath>

namespace ll {

Gear gearFromLever(float value) {
    // std::nearbyint rounds halves to even in the default rounding mode.
    auto g = static_cast<int>(std::nearbyint(static_cast<double>(value) * 2.0));
    return static_cast<Gear>(std::clamp(g, 0, 2));
}

float leverValue(Gear gear) {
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
