#include "players/common/player.h"

#include "platform/core/log.h"
#include "registry/AppScripts.h"

namespace ll {

std::string usage() {
    return "usage: learner-lane [--drive] [--headless | --window] [--data-dir DIR] [--settings "
           "FILE]\n"
           "                    [--assets DIR] [--frames N] [--screenshot FILE.png]\n"
           "  --drive       read one JSON command per line on stdin, answer one JSON line each\n"
           "  --headless    run without a window (the default with --drive)\n"
           "  --window      with --drive: drive the app in a window\n"
           "  --data-dir    folder for preferences and saved files\n"
           "  --settings    settings file (JSON) instead of the user's\n"
           "  --frames      headless run: stop after N frames\n"
           "  --screenshot  windowed run: save the splash screen to FILE and quit\n";
}

std::optional<PlayerOptions> parseArgs(const std::vector<std::string>& args, std::string* error) {
    PlayerOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                *error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        if (a == "--drive")
            o.drive = true;
        else if (a == "--headless")
            o.headless = true;
        else if (a == "--window")
            o.window = true;
        else if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--data-dir") {
            if (!value(o.dataDir)) return std::nullopt;
        } else if (a == "--settings") {
            if (!value(o.settingsFile)) return std::nullopt;
        } else if (a == "--assets") {
            if (!value(o.assetDir)) return std::nullopt;
        } else if (a == "--prefs") {
            if (!value(o.prefsFile)) return std::nullopt;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return std::nullopt;
        } else if (a == "--frames") {
            std::string n;
            if (!value(n)) return std::nullopt;
            try {
                o.frames = std::stoll(n);
            } catch (const std::exception&) {
                *error = "--frames needs a number";
                return std::nullopt;
            }
        } else {
            *error = "unknown argument " + a;
            return std::nullopt;
        }
    }
    // The driver runs headless unless a window is asked for.
    if (o.drive && !o.window) o.headless = true;
    return o;
}

PlayerSetup preparePlayer(const PlayerOptions& options, char** envp) {
    PlayerSetup setup;
    Settings s;
    std::string file =
        options.settingsFile.empty() ? Settings::defaultFile() : options.settingsFile;
    setup.problems = s.loadFile(file, !options.settingsFile.empty());
    for (auto& p : s.applyEnvironment(envp)) setup.problems.push_back(std::move(p));
    for (auto& p : setup.problems) logError("Settings: " + p);
    setup.engine.settings = std::move(s);
    setup.engine.dataDir = options.dataDir.empty() ? Settings::defaultDataDir() : options.dataDir;
    setup.engine.assetDir = options.assetDir;
    setup.engine.prefsFile = options.prefsFile;
    return setup;
}

std::unique_ptr<Engine> makeEngine(EngineOptions options) {
    registerAppScripts();
    auto engine = std::make_unique<Engine>(std::move(options));
    if (!engine->start(kFirstScene)) return nullptr;
    return engine;
}

}  // namespace ll
