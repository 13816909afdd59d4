// The best time of each driving level: kept as a preference per track
// ("BestTime0" ... "BestTime7", whole milliseconds of game time from the
// first frame of driving to the finish), absent until the level is first
// completed. A demonstration ("Show me") records nothing.
//
// The level-selection tiles show each best; the level-completed screen
// shows it beside the time of the run just finished.
#pragma once

#include <optional>
#include <string>

namespace besttimes {

std::string key(int track);
std::optional<double> bestSeconds(int track);

// The run just completed on `track`, driven in `seconds`: kept when it beats
// the best so far (or is the first). Remembered as the last run either way.
void record(int track, double seconds);

struct LastRun {
    int track = -1;
    double seconds = 0;
    bool newBest = false;
};
// The last run recorded in this app run (track -1 before any).
const LastRun& lastRun();

// "18.4": seconds to a tenth, as the examiner's sheet gives a run's time.
std::string format(double seconds);

}  // namespace besttimes
