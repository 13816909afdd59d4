// The splash screen, the home screen's panels, its switches and its back key,
// driven through the real player and scene files.
#include "support/test_app.h"

#include "monetization/AdsManager.h"
#include "platform/app/graphics_quality.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "shell/HomeScript.h"

#include <gtest/gtest.h>

using ll::Json;
using lltest::AppOptions;
using lltest::TestApp;

namespace {

const char* kPanels[] = {
    "mainScreenPanel",     "CategarySelectionPanel", "levelSelectionPanel",   "SignsPanel",
    "mandatorySignsPanel", "cautonarySignsPanel",    "informatorySignsPanel", "settingsPanel"};

// The one home panel that is showing, or "" when none or several are.
std::string shownPanel(TestApp& app) {
    std::string shown;
    for (const char* p : kPanels) {
        if (!app.active(std::string("Canvas/") + p)) continue;
        if (!shown.empty()) return "several: " + shown + "," + p;
        shown = p;
    }
    return shown;
}

}  // namespace

TEST(Splash, GoesHomeAfterFiveSecondsWhateverTheUserDoes) {
    TestApp app;
    EXPECT_EQ(app.scene(), "Splash");
    app.back();
    app.click("ProductName");
    app.wait(4.8);
    EXPECT_EQ(app.scene(), "Splash");
    app.wait(0.3);
    EXPECT_EQ(app.scene(), "HomeScene");
    // An immediate load: no loading indicator, straight to the main menu.
    EXPECT_EQ(app.engine->scenes().loadHistory().front().mode, ll::LoadMode::AtOnce);
    EXPECT_EQ(shownPanel(app), "mainScreenPanel");
    // The managers came along.
    EXPECT_EQ(app.field("AdsManager", "isGoogleAdMob"), true);
    EXPECT_EQ(app.field("FirebaseManager", "firbaseConfig")["enableInterstitials"], "false");
}

TEST(Splash, WaitsGameTimeNotFrames) {
    TestApp app;
    app.engine->time().setTimeScale(0);
    app.wait(8);
    EXPECT_EQ(app.scene(), "Splash");
    app.engine->time().setTimeScale(1);
    app.wait(5.1);
    EXPECT_EQ(app.scene(), "HomeScene");
}

TEST(HomePanels, ButtonsMoveBetweenPanels) {
    struct Move {
        const char* click;
        const char* shows;
    };
    const Move route[] = {
        {"StartBtn", "CategarySelectionPanel"},
        {"CategaryPracticBtn", "levelSelectionPanel"},
        {"LevelSelectionBack", "CategarySelectionPanel"},
        {"CategarySignsBtn", "SignsPanel"},
        {"mandatorySignsBtn", "mandatorySignsPanel"},
        {"mandatorySignsBack", "SignsPanel"},
        {"cautonarySignsBtn", "cautonarySignsPanel"},
        {"cautonarySignsBack", "SignsPanel"},
        {"informatorySignsBtn", "informatorySignsPanel"},
        {"informatorySignsBack", "SignsPanel"},
        {"categarySignBack", "CategarySelectionPanel"},
        {"CategarySelectionBack", "mainScreenPanel"},
        {"Settings", "settingsPanel"},
        {"SettingsBack", "mainScreenPanel"},
    };
    TestApp app;
    app.goHome();
    for (const Move& m : route) {
        Json hit = app.click(m.click);
        EXPECT_NE(hit["control"], nullptr) << m.click;
        EXPECT_EQ(shownPanel(app), m.shows) << "after " << m.click;
    }
    EXPECT_EQ(app.scene(), "HomeScene");
}

TEST(HomePanels, AFingerTapPressesAButtonAndASlidOffOneDoesNot) {
    TestApp app;
    app.goHome();
    auto tap = [&](int finger, const char* path, Json upOffset) {
        app.cmd({{"cmd", "pointerDown"}, {"pointer", finger}, {"path", path}});
        app.cmd({{"cmd", "pointerUp"}, {"pointer", finger}, {"path", path}, {"offset", upOffset}});
    };
    tap(3, "StartBtn", {0, 0});
    EXPECT_EQ(shownPanel(app), "CategarySelectionPanel");
    // Lifted far off the button: no press, as with the mouse.
    tap(1, "CategarySelectionBack", {0, 400});
    EXPECT_EQ(shownPanel(app), "CategarySelectionPanel");
    tap(1, "CategarySelectionBack", {0, 0});
    EXPECT_EQ(shownPanel(app), "mainScreenPanel");
}

TEST(HomePanels, AFingerNearASmallControlTakesItTheMouseDoesNot) {
    TestApp app;
    app.goHome();
    app.click("Settings");
    // The settings panel's back button, a 72-unit circle: 30 units beside its edge.
    Json r = app.get("SettingsBack")["rect"];
    float x = r[0].get<float>() + r[2].get<float>() + 30,
          y = r[1].get<float>() + r[3].get<float>() / 2;
    auto tap = [&](int pointer) {
        app.cmd({{"cmd", "pointerDown"}, {"pointer", pointer}, {"at", {x, y}}});
        app.cmd({{"cmd", "pointerUp"}, {"pointer", pointer}});
    };
    tap(1);
    EXPECT_EQ(shownPanel(app), "settingsPanel") << "no reach without a player that sets one";
    app.engine->input().setTouchReach(40);
    tap(0);
    EXPECT_EQ(shownPanel(app), "settingsPanel") << "the mouse takes only what is under it";
    tap(1);
    EXPECT_EQ(shownPanel(app), "mainScreenPanel");
}

TEST(HomeBackKey, OnePressMovesBackOnePanelHoweverLongItLasts) {
    TestApp app;
    app.goHome();
    app.click("Settings");
    // Held for half a second: still one step.
    app.engine->input().queueKey("Escape", true);
    app.step(30);
    app.engine->input().queueKey("Escape", false);
    app.step(1);
    EXPECT_EQ(shownPanel(app), "mainScreenPanel");
    EXPECT_EQ(app.scene(), "HomeScene");
    EXPECT_FALSE(app.engine->scenes().loadPending());

    app.engine->input().queueKey("Escape", true);
    app.step(1);
    EXPECT_TRUE(app.active("Canvas/loading"));
    EXPECT_EQ(app.scene(), "HomeScene");
    app.step(1);
    EXPECT_EQ(app.scene(), "ExitScene");
}

TEST(HomeBackKey, FourPressesFromASignPageReachTheExitScreen) {
    TestApp app;
    app.goHome();
    for (const char* c : {"StartBtn", "CategarySignsBtn", "cautonarySignsBtn"}) app.click(c);
    ASSERT_EQ(shownPanel(app), "cautonarySignsPanel");
    const char* expected[] = {"SignsPanel", "CategarySelectionPanel", "mainScreenPanel"};
    for (const char* p : expected) {
        // The key goes down in one frame; check it moved exactly one panel in it.
        app.engine->input().queueKey("Escape", true);
        app.step(1);
        EXPECT_EQ(shownPanel(app), p);
        app.engine->input().queueKey("Escape", false);
        app.step(1);
    }
    app.engine->input().queueKey("Escape", true);
    app.step(1);
    EXPECT_TRUE(app.active("Canvas/loading"));
    ASSERT_FALSE(app.engine->scenes().loadHistory().empty());
    auto last = app.engine->scenes().loadHistory().back();
    EXPECT_EQ(last.name, "ExitScene");
    EXPECT_EQ(last.mode, ll::LoadMode::Background);
    // The indicator shows for at least one drawn frame before the switch.
    EXPECT_EQ(app.scene(), "HomeScene");
    app.step(1);
    EXPECT_EQ(app.scene(), "ExitScene");
}

TEST(HomeHints, BothHintsOpenLevelSelectionThenCategory) {
    TestApp app;
    app.goHome();
    auto* ads = AdsManager::adsManager.get();
    ASSERT_NE(ads, nullptr);
    ads->fromLevelCompleted = true;
    ads->from7LevelCompleted = true;
    app.click("Exit");
    app.step(2);
    app.click("exitNo");
    ASSERT_EQ(app.scene(), "HomeScene");
    EXPECT_EQ(shownPanel(app), "levelSelectionPanel");
    EXPECT_FALSE(ads->fromLevelCompleted);
    EXPECT_TRUE(ads->from7LevelCompleted);

    app.back();  // to the category panel
    app.back();  // main menu
    app.back();  // exit screen
    app.step(2);
    app.click("exitNo");
    EXPECT_EQ(shownPanel(app), "CategarySelectionPanel");
    EXPECT_FALSE(ads->from7LevelCompleted);
}

TEST(HomeHints, QuizAndLookupReturnToTheCategoryPanelTestDriveDoesNot) {
    struct Case {
        const char* path;  // clicks from the main menu
        const char* control;
        const char* scene;
        const char* homePanel;
        const char* homeControl;  // the screen's way home
    };
    const Case cases[] = {
        {"", "LLTest", "DriveTest", "CategarySelectionPanel", "questionPnl/home"},
        {"", "RTOtosearch", "RtoSearch", "CategarySelectionPanel", "Home"},
    };
    for (const Case& c : cases) {
        TestApp app(AppOptions{.settings = lltest::unansweredLookup()});
        app.goHome();
        app.click(c.control);
        EXPECT_TRUE(app.active("Canvas/loading"));
        app.step(2);
        ASSERT_EQ(app.scene(), c.scene);
        app.click(c.homeControl);
        ASSERT_EQ(app.scene(), "HomeScene");
        EXPECT_EQ(shownPanel(app), c.homePanel) << c.control;
    }
    // The test drive stores track 7 and leaves no hint.
    TestApp app(AppOptions{.memoryPrefs = true});
    app.cmd({{"cmd", "setPref"}, {"key", "LevelCompleted"}, {"value", 8}});
    app.goHome();
    app.click("StartBtn");
    app.click("CategarySelectionPanel/panel");
    EXPECT_EQ(app.pref("SelectedTrack"), 7);
    app.step(2);
    ASSERT_EQ(app.scene(), "GameScene");
    app.click("pause");
    app.click("Home");
    EXPECT_EQ(shownPanel(app), "mainScreenPanel");
}

TEST(HomeSwitches, FirstRunWritesNothingAndSoundPlays) {
    TestApp app;
    app.goHome();
    EXPECT_EQ(app.cmd({{"cmd", "prefs"}})["prefs"], Json::object());
    EXPECT_TRUE(app.get("Canvas/settingsPanel/music")["isOn"]);
    EXPECT_TRUE(app.get("Canvas/settingsPanel/sound")["isOn"]);
    EXPECT_TRUE(app.get("Home/musicAudioSource")["audio"]["playing"]);
    EXPECT_EQ(app.cmd({{"cmd", "scene"}})["volume"], 1.0);
    // Steering: child 1 for the stored 0, and nothing written.
    EXPECT_FALSE(app.get("SteeringSwitch/Left")["activeSelf"]);
    EXPECT_TRUE(app.get("SteeringSwitch/Right")["activeSelf"]);
}

TEST(HomeSwitches, SwitchesAreStoredAndRestoredWithoutWritingBack) {
    lltest::TempDir dir;
    {
        TestApp app(AppOptions{.dataDir = dir.path()});
        app.goHome();
        app.click("Settings");
        app.click("SteeringSwitch");
        EXPECT_TRUE(app.get("SteeringSwitch/Left")["activeSelf"]);
        EXPECT_FALSE(app.get("SteeringSwitch/Right")["activeSelf"]);
        EXPECT_EQ(app.pref("SteeringCheckLR"), 1);

        app.click("Canvas/settingsPanel/sound");
        EXPECT_EQ(app.pref("ISSOUNDON"), 0);
        EXPECT_EQ(app.cmd({{"cmd", "scene"}})["volume"], 0.0);
        EXPECT_FALSE(app.get("Home/soundAudioSource")["audio"]["enabled"]);
        // Music on does not bring sound back: the global volume stays 0.
        app.click("Canvas/settingsPanel/music");
        app.click("Canvas/settingsPanel/music");
        EXPECT_EQ(app.pref("ISMUSICON"), 1);
        EXPECT_EQ(app.cmd({{"cmd", "scene"}})["volume"], 0.0);
        app.click("Canvas/settingsPanel/music");
        EXPECT_EQ(app.pref("ISMUSICON"), 0);
        EXPECT_FALSE(app.get("Home/musicAudioSource")["audio"]["playing"]);
    }
    // A new run: the stored switches come back and nothing is written back.
    TestApp app(AppOptions{.dataDir = dir.path()});
    app.goHome();
    Json before = app.cmd({{"cmd", "prefs"}})["prefs"];
    EXPECT_EQ(before, (Json{{"ISMUSICON", 0}, {"ISSOUNDON", 0}, {"SteeringCheckLR", 1}}));
    EXPECT_FALSE(app.get("Canvas/settingsPanel/music")["isOn"]);
    EXPECT_FALSE(app.get("Canvas/settingsPanel/sound")["isOn"]);
    EXPECT_FALSE(app.get("Home/musicAudioSource")["audio"]["enabled"]);
    EXPECT_FALSE(app.get("Home/soundAudioSource")["audio"]["enabled"]);
    EXPECT_EQ(app.cmd({{"cmd", "scene"}})["volume"], 0.0);
    EXPECT_TRUE(app.get("SteeringSwitch/Left")["activeSelf"]);
    // The volume is global: it stays silent on other screens.
    app.click("Exit");
    app.step(2);
    EXPECT_EQ(app.cmd({{"cmd", "scene"}})["volume"], 0.0);
    app.click("exitNo");
    EXPECT_EQ(app.cmd({{"cmd", "prefs"}})["prefs"], before);
    // Sound back on: volume and effects return.
    app.click("Settings");
    app.click("Canvas/settingsPanel/sound");
    EXPECT_EQ(app.cmd({{"cmd", "scene"}})["volume"], 1.0);
    EXPECT_TRUE(app.get("Home/soundAudioSource")["audio"]["enabled"]);
    EXPECT_EQ(app.pref("ISSOUNDON"), 1);
}

TEST(HomeSwitches, TheGraphicsQualityIsStoredLitAndTakenAtOnce) {
    lltest::TempDir dir;
    const char* amber = "#FCA311FF";
    {
        TestApp app(AppOptions{.dataDir = dir.path()});
        app.goHome();
        app.click("Settings");
        EXPECT_EQ(app.get("SetQuality:0")["color"], amber) << "Auto until the user chooses";
        EXPECT_EQ(app.cmd({{"cmd", "graphics"}})["setting"], "auto");
        app.click("SetQuality:2");
        EXPECT_EQ(app.pref("GraphicsQuality"), 2);
        EXPECT_EQ(app.get("SetQuality:2")["color"], amber);
        EXPECT_NE(app.get("SetQuality:0")["color"], amber);
        Json g = app.cmd({{"cmd", "graphics"}});
        EXPECT_EQ(g["setting"], "batterySaver");
        EXPECT_EQ(g["level"], ll::GraphicsQuality::kBatterySaverLevel);
        EXPECT_EQ(g["scale"], 0.5);
    }
    TestApp app(AppOptions{.dataDir = dir.path()});
    app.goHome();
    EXPECT_EQ(app.cmd({{"cmd", "graphics"}})["setting"], "batterySaver");
    app.click("Settings");
    EXPECT_EQ(app.get("SetQuality:2")["color"], amber);
    app.click("SetQuality:1");
    Json g = app.cmd({{"cmd", "graphics"}});
    EXPECT_EQ(g["setting"], "high");
    EXPECT_EQ(g["level"], 0);
    EXPECT_EQ(app.pref("GraphicsQuality"), 1);
    EXPECT_FALSE(app.tryCmd({{"cmd", "graphics"}, {"set", "ultra"}}).value("ok", true));
    EXPECT_EQ(app.cmd({{"cmd", "graphics"}, {"set", "auto"}})["setting"], "auto");
    EXPECT_EQ(app.pref("GraphicsQuality"), 0);
}

TEST(HomeSwitches, HomeScreenResetsTheTimeScale) {
    TestApp app;
    app.goHome();
    app.click("Exit");
    app.step(2);
    app.engine->time().setTimeScale(0);
    app.click("exitNo");
    EXPECT_EQ(app.cmd({{"cmd", "scene"}})["timeScale"], 1.0);
}

TEST(HomeMore, OpensTheDeveloperPageOrIsNotOffered) {
    {
        TestApp app;
        app.goHome();
        EXPECT_FALSE(app.active("More"));
        HomeScript::instance->More();  // as the control would, were it shown
        EXPECT_EQ(app.cmd({{"cmd", "opened"}})["urls"], Json::array());
        EXPECT_TRUE(ll::log().contains(
            "More apps: no usable developer page is configured (setting developerPage)"));
    }
    TestApp app(
        AppOptions{.settings = {{"developerPage", "https://store.example/store/apps/dev?id=42"}}});
    app.goHome();
    app.click("More");
    EXPECT_EQ(app.cmd({{"cmd", "opened"}})["urls"],
              Json::array({"https://store.example/store/apps/dev?id=42"}));
}
