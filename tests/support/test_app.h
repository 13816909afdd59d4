// Test fixtures: the real player (real scene files, the real preference
// store in a temporary folder) driven in-process through the driver.
#pragma once

#include "platform/app/engine.h"
#include "players/common/driver.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lltest {

// A fresh folder under the system's temp folder, removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Settings of a lookup service nobody answers at (the home screen shows its
// way to the lookup only with one set).
inline ll::Json unansweredLookup() {
    return {{"lookup",
             {{"baseUrl", "http://127.0.0.1:9"}, {"account", "nobody"}, {"password", "none"}}}};
}

struct AppOptions {
    std::string dataDir;                     // empty: a new temp folder
    ll::Json settings = ll::Json::object();  // settings applied over the defaults
    bool memoryPrefs = false;                // otherwise the SQLite file in the data folder
    std::string firstScene = "Splash";
    std::string locale;  // the system's locale; empty: unknown (English)
    // Last say over the engine's options (a service of the test's choosing).
    std::function<void(ll::EngineOptions&)> configure;
};

// One run of the app.
class TestApp {
  public:
    explicit TestApp(AppOptions options = {});
    ~TestApp();

    ll::Json cmd(const ll::Json& command);  // fails the test on {"ok":false}
    ll::Json tryCmd(const ll::Json& command) { return driver->handle(command); }
    void step(int frames = 1) { cmd({{"cmd", "step"}, {"frames", frames}}); }
    void wait(double seconds) { cmd({{"cmd", "wait"}, {"seconds", seconds}}); }
    // From the splash to the home screen.
    void goHome();
    ll::Json click(const std::string& path) { return cmd({{"cmd", "click"}, {"path", path}}); }
    void back() { cmd({{"cmd", "key"}, {"key", "Escape"}}); }
    ll::Json get(const std::string& path) { return cmd({{"cmd", "get"}, {"path", path}}); }
    bool active(const std::string& path) { return get(path)["active"].get<bool>(); }
    ll::Json field(const std::string& script, const std::string& name);
    std::string scene();
    int pref(const std::string& key, int fallback = -999);

    const std::string& dataDir() const { return dataDir_; }
    std::unique_ptr<ll::Engine> engine;
    std::unique_ptr<ll::Driver> driver;

  private:
    std::unique_ptr<TempDir> temp_;
    std::string dataDir_;
};

}  // namespace lltest
