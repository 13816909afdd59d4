// learner-lane: the app in a window; headless with --headless or --drive.
#include "players/desktop/desktop_player.h"
#include "players/headless/headless.h"

#include <iostream>
#include <string>
#include <vector>

// The system libraries behind a window keep a few allocations for the life
// of the process; leak checks of sanitizer builds leave them out.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:"
           "libLLVM\n";
}

int main(int argc, char** argv, char** envp) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = ll::parseArgs(args, &error);
    if (!options) {
        std::cerr << "learner-lane: " << error << "\nTry 'learner-lane --help'.\n";
        return 2;
    }
    if (options->help) {
        std::cout << ll::usage();
        return 0;
    }
    if (options->version) {
        std::cout << ll::version();
        return 0;
    }
    if (options->headless) return ll::runHeadless(*options, envp);
    return ll::runDesktop(*options, envp);
}
