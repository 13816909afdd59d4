// What every player shares: reading the command line and the settings,
// registering the app's scripts, and making the engine that opens on the
// splash screen.
#pragma once

#include "platform/app/engine.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ll {

inline constexpr const char* kFirstScene = "Splash";
inline constexpr double kHeadlessFrameTime = 1.0 / 60.0;

struct PlayerOptions {
    bool drive = false;
    bool headless = false;
    bool window = false;
    bool help = false;
    bool version = false;
    std::string dataDir;       // empty: the user's data folder for the app
    std::string settingsFile;  // empty: the user's settings file, if any
    std::string assetDir;      // empty: the built-in asset folder
    std::string prefsFile;     // empty: in the data folder
    long long frames = -1;     // headless run without the driver: frames to run (-1: until quit)
    std::string screenshot;    // windowed: save the first frames' picture here and quit
    std::string scene = kFirstScene;  // the scene the run opens on
    int width = 1280, height = 720;   // the window's size
};

// Parses argv; on a bad argument returns empty and fills *error.
std::optional<PlayerOptions> parseArgs(const std::vector<std::string>& args, std::string* error);
std::string usage();    // the --help text, which the manual page is made from
std::string version();  // "learner-lane X.Y.Z"

struct PlayerSetup {
    EngineOptions engine;
    std::vector<std::string> problems;  // settings problems, already logged
};

// Reads settings (file, then environment) and fills the engine options.
PlayerSetup preparePlayer(const PlayerOptions& options, char** envp);

// Registers scripts, makes the engine and loads the first scene.
std::unique_ptr<Engine> makeEngine(EngineOptions options,
                                   const std::string& firstScene = kFirstScene);

}  // namespace ll
