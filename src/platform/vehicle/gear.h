// Gears of the car, from the gear lever's scrollbar value: value × 2
// rounded to the nearest whole number (halves to even, as the scripts'
// engine rounds): 0 forward, 1 neutral, 2 reverse. The lever's scrollbar
// has three steps, so a user's drag settles on 0, 0.5 or 1.
#pragma once

#include <string_view>

namespace ll {

enum class Gear { Forward = 0, Neutral = 1, Reverse = 2 };

Gear gearFromLever(float value);
float leverValue(Gear gear);
std::string_view gearName(Gear gear);  // "forward", "neutral", "reverse"

}  // namespace ll
