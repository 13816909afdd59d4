// The headless player: runs the app without a window, either for a number
// of frames or under the automation driver (--drive). The desktop program's
// main() hands over to it for --headless and for --drive without --window.
#pragma once

#include "players/common/driver.h"
#include "players/common/player.h"

#include <iosfwd>

namespace ll {

int runHeadless(const PlayerOptions& options, char** envp);

// One JSON command per input line, one JSON answer per output line, until
// "quit", the end of the input or the app quitting by itself.
void runDriverLoop(Driver& driver, Engine& engine, std::istream& in, std::ostream& out);

}  // namespace ll
