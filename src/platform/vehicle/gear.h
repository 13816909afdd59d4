// Gears of the car, from the gear lever's scrollbar value.
//
// The automatic's lever has three steps: the value × 2 rounded to the
// nearest whole number (halves to even, as the scripts' engine rounds)
// gives 0 forward, 1 neutral, 2 reverse, so a drag settles on 0, 0.5 or 1.
// The manual gearbox's lever has four: 0 first, 1/3 second, 2/3 neutral,
// 1 reverse (the value × 3 rounded). Either way 0 is a forward gear and 1
// is reverse, which is what the path arrows look at.
#pragma once

#include <string_view>

namespace ll {

enum class Gear { Forward = 0, Neutral = 1, Reverse = 2 };

Gear gearFromLever(float value, int steps = 3);
// 1 or 2 for the manual's forward gears, 1 for the automatic's forward, else 0.
int forwardGearFromLever(float value, int steps = 3);
float leverValue(Gear gear, int steps = 3);
std::string_view gearName(Gear gear);  // "forward", "neutral", "reverse"

}  // namespace ll
