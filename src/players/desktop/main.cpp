// learner-lane: the app in a window; headless with --headless or --drive.
#include "players/desktop/desktop_player.h"
#include "players/headless/headless.h"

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
    if (options->headless) return ll::runHeadless(*options, envp);
    return ll::runDesktop(*options, envp);
}
