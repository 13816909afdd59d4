#include "driving/BestTimes.h"

#include "platform/core/prefs.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace besttimes {

namespace {
LastRun gLast;
// A run longer than a day is no run of this app's levels.
constexpr double kMaxSeconds = 86400;
}  // namespace

std::string key(int track) {
    return "BestTime" + std::to_string(track);
}

std::optional<double> bestSeconds(int track) {
    const std::string k = key(track);
    if (!ll::prefs().hasKey(k)) return std::nullopt;
    const std::int32_t ms = ll::prefs().getInt(k);
    // A value no run can give (another tool wrote it) counts as none.
    if (ms <= 0 || ms > static_cast<std::int32_t>(kMaxSeconds * 1000)) return std::nullopt;
    return ms / 1000.0;
}

void record(int track, double seconds) {
    if (track < 0 || !(seconds > 0) || seconds > kMaxSeconds) return;
    const auto ms = static_cast<std::int32_t>(std::lround(seconds * 1000));
    auto best = bestSeconds(track);
    const bool beaten = !best || ms < static_cast<std::int32_t>(std::lround(*best * 1000));
    if (beaten) ll::prefs().setInt(key(track), ms);
    gLast = {track, ms / 1000.0, beaten};
}

const LastRun& lastRun() {
    return gLast;
}

std::string format(double seconds) {
    if (!(seconds >= 0)) seconds = 0;
    const long long tenths = std::llround(seconds * 10);
    char out[32];
    std::snprintf(out, sizeof out, "%lld.%lld", tenths / 10, tenths % 10);
    return out;
}

}  // namespace besttimes
