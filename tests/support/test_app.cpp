#include "support/test_app.h"

#include "platform/core/log.h"
#include "platform/ui/widgets.h"
#include "players/common/player.h"
#include "registry/AppScripts.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>

namespace lltest {

TempDir::TempDir() {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "learner-lane-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

TestApp::TestApp(AppOptions options) {
    ll::setUiFrame({});  // landscape, whatever a test before left
    if (options.dataDir.empty()) {
        temp_ = std::make_unique<TempDir>();
        dataDir_ = temp_->path();
    } else {
        dataDir_ = options.dataDir;
    }
    ll::EngineOptions eo;
    eo.dataDir = dataDir_;
    if (options.memoryPrefs) eo.prefsFile = ":memory:";
    eo.locale = options.locale;
    auto problems = eo.settings.apply(options.settings);
    for (auto& p : problems) ADD_FAILURE() << "settings: " << p;
    if (options.configure) options.configure(eo);
    ll::log().clear();
    registerAppScripts();
    if (options.firstScene == ll::kFirstScene) {
        engine = ll::makeEngine(std::move(eo));
    } else {
        engine = std::make_unique<ll::Engine>(std::move(eo));
        engine->start(options.firstScene);
    }
    if (!engine) throw std::runtime_error("the first scene did not load");
    driver = std::make_unique<ll::Driver>(*engine);
}

TestApp::~TestApp() {
    driver.reset();
    engine.reset();
}

ll::Json TestApp::cmd(const ll::Json& command) {
    ll::Json answer = driver->handle(command);
    EXPECT_TRUE(answer.value("ok", false)) << command.dump() << " -> " << answer.dump();
    return answer;
}

void TestApp::goHome() {
    wait(5.0);
    step(2);
    EXPECT_EQ(scene(), "HomeScene");
}

ll::Json TestApp::field(const std::string& script, const std::string& name) {
    return cmd({{"cmd", "field"}, {"script", script}, {"field", name}})["value"];
}

std::string TestApp::scene() {
    return cmd({{"cmd", "scene"}})["scene"].get<std::string>();
}

int TestApp::pref(const std::string& key, int fallback) {
    auto p = cmd({{"cmd", "prefs"}})["prefs"];
    return p.contains(key) ? p[key].get<int>() : fallback;
}

}  // namespace lltest
