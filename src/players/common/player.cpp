#include "players/common/player.h"

#include "platform/core/asset_dirs.h"
#include "platform/core/log.h"
#include "registry/AppScripts.h"
#include "shell/LanguageScript.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

namespace ll {

namespace {

// One line per settings key for the help text (and so the manual page).
const std::map<std::string, std::string, std::less<>>& settingMeanings() {
    static const std::map<std::string, std::string, std::less<>> m = {
        {"packageId", "the app's package identifier"},
        {"productName", "the app's product name"},
        {"platform", "platform kind: desktop (the default), android or ios"},
        {"developerPage", "address opened by the home screen's \"More apps\""},
        {"storeDetailsPrefix", "store details-page prefix ending in ?id= (for rating)"},
        {"feedbackEmail", "recipient of the feedback mail"},
        {"reportEmail", "recipient of the lookup report mails"},
        {"lookup.baseUrl", "address of the vehicle lookup service"},
        {"lookup.account", "account name at the lookup service"},
        {"lookup.password", "password at the lookup service"},
        {"remote.databaseUrl", "address of the hosted configuration database"},
        {"remote.apiKey", "key of the hosted configuration database"},
        {"remote.identityUrl", "identity service of the database's anonymous sign-in"},
        {"remote.tokenUrl", "secure-token service that renews the sign-in"},
        {"remote.offline", "true: start as a device without internet"},
        {"ads.provider", "advertisements: test (labelled) or none"},
        {"promo.ourAppLink", "store page of the promoted app"},
        {"promo.ourAppIcon", "image of the promoted app"},
        {"ads.fillRate", "test ads: share of loads that fill, 0 to 1"},
        {"ads.loadDelay", "test ads: seconds a load takes"},
        {"ads.showFailRate", "test ads: share of shows that fail, 0 to 1"},
        {"ads.videoSeconds", "test ads: length of the rewarded video"},
        {"ads.appId", "advertising application identifier"},
        {"ads.interstitialId", "interstitial unit identifier"},
        {"ads.rewardedId", "rewarded video unit identifier"},
        {"ads.bannerId", "banner unit identifier"},
        {"ads.nativeId", "native ad unit identifier"},
    };
    return m;
}

constexpr std::size_t kColumn = 23;  // where descriptions start

// "  name" padded to the description column, or on a line of its own when long.
std::string term(const std::string& name) {
    std::string t = "  " + name;
    return t.size() + 2 <= kColumn ? t + std::string(kColumn - t.size(), ' ')
                                   : t + "\n" + std::string(kColumn, ' ');
}

}  // namespace

std::string version() {
    return std::string("learner-lane ") + LL_VERSION + "\n";
}

std::string usage() {
    std::string u =
        "Usage: learner-lane [OPTION]...\n"
        "Practise for the learner's driving-licence test in India: a 20-question practice\n"
        "test with road-sign pictures and a review, road-sign study pages, timed driving\n"
        "levels and a vehicle-registration lookup. Opens a window; --headless and --drive\n"
        "run without one.\n"
        "\n"
        "Options:\n"
        "  --drive              read one JSON command per line on stdin and answer one\n"
        "                       JSON line each (the automation driver)\n"
        "  --headless           run without a window (the default with --drive)\n"
        "  --window             with --drive: drive the app in a window\n"
        "  --data-dir DIR       folder for preferences and saved files\n"
        "  --settings FILE      settings file (JSON) instead of the user's\n"
        "  --assets DIR         asset folder instead of the installed one\n"
        "  --prefs FILE         preference database instead of the data folder's\n"
        "  --frames N           headless run: stop after N frames\n"
        "  --screenshot FILE    windowed run: save the splash screen as PNG and quit\n"
        "  --scene NAME         open on another scene than the splash screen, such as\n"
        "                       TestGround (the vehicle kit's test ground)\n"
        "  --size WxH           the window's size (default 1280x720; taller than wide,\n"
        "                       such as 720x1280, lays out the screens for a phone)\n"
        "  -h, --help           show this help and exit\n"
        "  --version            show the version and exit\n"
        "\n"
        "Settings:\n";
    Settings defaults;
    for (const auto& key : Settings::knownKeys()) {
        auto it = settingMeanings().find(key);
        std::string line = term(key) + (it != settingMeanings().end() ? it->second : std::string());
        if (auto d = defaults.get(key); d && !Settings::isSecret(key)) {
            std::string deflt = "(default: " + *d + ")";
            // A long default goes under the description, in its column.
            auto nl = line.rfind('\n');
            std::size_t last = nl == std::string::npos ? line.size() : line.size() - nl - 1;
            line += last + 1 + deflt.size() <= 80 ? " " + deflt
                                                  : "\n" + std::string(kColumn, ' ') + deflt;
        }
        u += line + "\n";
    }
    u += "The settings file is one JSON object and every key is optional. Nested objects\n"
         "name dotted keys: {\"lookup\": {\"baseUrl\": \"...\"}} sets lookup.baseUrl. An\n"
         "unknown key is reported at start. No credential has a default.\n"
         "\n"
         "Environment:\n"
         "  LEARNER_LANE_<KEY>   a setting, which wins over the file: the key in upper\n"
         "                       case with '.' as '_' (LEARNER_LANE_LOOKUP_BASEURL)\n"
         "  XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME\n"
         "                       where the settings file, the data folder and the\n"
         "                       picture and program caches go\n"
         "\n"
         "Files:\n"
         "  ~/.config/learner-lane/settings.json\n"
         "                       the settings file; under $XDG_CONFIG_HOME when set\n"
         "  ~/.local/share/learner-lane/\n"
         "                       the data folder (prefs.sqlite, DATA.json, vehdata.json);\n"
         "                       under $XDG_DATA_HOME when set\n"
         "  ~/.cache/learner-lane/art/\n"
         "                       pictures drawn from SVG art at run time; under\n"
         "                       $XDG_CACHE_HOME when set\n"
         "  ~/.cache/learner-lane/programs/\n"
         "                       the window's shader programs as the graphics driver\n"
         "                       compiled them, for a quicker start; under\n"
         "                       $XDG_CACHE_HOME when set\n";
    u += std::string("  ") + LL_INSTALL_ASSET_PATH + "/\n";
    u += "                       the assets (scenes, sign art, question bank, sounds); run\n"
         "                       from its build tree, the program uses the source tree's\n"
         "                       assets/ instead\n";
    return u;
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
        else if (a == "--version")
            o.version = true;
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
        } else if (a == "--scene") {
            if (!value(o.scene)) return std::nullopt;
            bool plain = !o.scene.empty() &&
                         std::all_of(o.scene.begin(), o.scene.end(), [](unsigned char ch) {
                             return std::isalnum(ch) || ch == '_' || ch == '-';
                         });
            if (!plain) {
                *error = "--scene needs the name of a scene file in scenes/, such as TestGround";
                return std::nullopt;
            }
        } else if (a == "--size") {
            std::string v;
            if (!value(v)) return std::nullopt;
            int w = 0, h = 0;
            char x = 0, extra = 0;
            if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x' ||
                w < 160 || h < 160 || w > 8192 || h > 8192) {
                *error = "--size needs WIDTHxHEIGHT, each from 160 to 8192, such as 720x1280";
                return std::nullopt;
            }
            o.width = w;
            o.height = h;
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

namespace {

// The locale the environment names for messages: LC_ALL, else LC_MESSAGES,
// else LANG (the first that is set and not empty).
std::string environmentLocale(char** envp) {
    if (!envp) return {};
    std::string found[3];
    const std::string_view names[3] = {"LC_ALL=", "LC_MESSAGES=", "LANG="};
    for (char** e = envp; *e; ++e) {
        std::string_view entry(*e);
        for (int k = 0; k < 3; ++k)
            if (entry.starts_with(names[k])) found[k] = entry.substr(names[k].size());
    }
    for (auto& f : found)
        if (!f.empty()) return f;
    return {};
}

}  // namespace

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
    setup.engine.assetDir = options.assetDir.empty() ? builtInAssetDir() : options.assetDir;
    logInfo("Assets from " + setup.engine.assetDir);
    setup.engine.prefsFile = options.prefsFile;
    setup.engine.locale = environmentLocale(envp);
    return setup;
}

std::unique_ptr<Engine> makeEngine(EngineOptions options, const std::string& firstScene) {
    registerAppScripts();
    auto engine = std::make_unique<Engine>(std::move(options));
    Language::applyAtStart();
    if (!engine->start(firstScene)) return nullptr;
    return engine;
}

}  // namespace ll
