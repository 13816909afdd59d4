// The headless player: runs the app without a window, either for a number
// of frames or under the automation driver (--drive).
#include "platform/core/log.h"
#include "players/common/driver.h"
#include "players/common/player.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv, char** envp) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = ll::parseArgs(args, &error);
    if (!options) {
        std::cerr << "learner-lane: " << error << "\n" << ll::usage();
        return 2;
    }
    if (options->help) {
        std::cout << ll::usage();
        return 0;
    }
    ll::log().setEcho(!options->drive, ll::LogLevel::Info);
    auto setup = ll::preparePlayer(*options, envp);
    if (options->drive) ll::log().setEcho(true, ll::LogLevel::Error);
    auto engine = ll::makeEngine(std::move(setup.engine));
    if (!engine) {
        std::cerr << "learner-lane: the first scene cannot be loaded; see the messages above\n";
        return 1;
    }
    if (options->drive) {
        ll::Driver driver(*engine);
        std::string line;
        while (!driver.finished() && std::getline(std::cin, line)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            std::cout << driver.handleLine(line).dump() << std::endl;
            if (engine->app().quitRequested()) break;
        }
        return 0;
    }
    for (long long f = 0; (options->frames < 0 || f < options->frames) && !engine->app().quitRequested(); ++f)
        engine->frame(ll::kHeadlessFrameTime);
    return 0;
}
