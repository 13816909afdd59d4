#include "players/headless/headless.h"

#include "platform/core/log.h"

#include <iostream>
#include <string>

namespace ll {

void runDriverLoop(Driver& driver, Engine& engine, std::istream& in, std::ostream& out) {
    std::string line;
    while (!driver.finished() && std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        out << driver.answerLine(line) << std::endl;
        if (engine.app().quitRequested()) break;
    }
}

int runHeadless(const PlayerOptions& options, char** envp) {
    // The driver's stdout is its protocol: it echoes errors only, settings
    // problems among them.
    log().setEcho(true, options.drive ? LogLevel::Error : LogLevel::Info);
    auto setup = preparePlayer(options, envp);
    auto engine = makeEngine(std::move(setup.engine), options.scene);
    if (!engine) {
        std::cerr << "learner-lane: the first scene cannot be loaded; see the messages above\n";
        return 1;
    }
    if (options.drive) {
        Driver driver(*engine);
        runDriverLoop(driver, *engine, std::cin, std::cout);
        return 0;
    }
    for (long long f = 0;
         (options.frames < 0 || f < options.frames) && !engine->app().quitRequested(); ++f)
        engine->frame(kHeadlessFrameTime);
    return 0;
}

}  // namespace ll
