// One driving level: the countdown and its label, the intro popup, pause,
// time-up with the one extension, restart, and the test drive's start.
#include "level_fixture.h"

#include "monetization/AdsManager.h"

#include <gtest/gtest.h>

using ll::Json;
using lltest::AppOptions;
using lltest::game;
using lltest::openLevel;
using lltest::TestApp;
using lltest::timerLabel;

TEST(Level, Track2StartsAt25AndTimesUpAfter25SecondsOfDriving) {
    TestApp app(AppOptions{.memoryPrefs = true});
    openLevel(app, 2);
    EXPECT_TRUE(app.active("popup/panel"));
    EXPECT_EQ(app.engine->time().timeScale(), 0);
    EXPECT_EQ(timerLabel(app), "00:25");
    app.wait(3);  // reading the intro costs nothing
    EXPECT_EQ(timerLabel(app), "00:25");
    app.click("close");
    EXPECT_FALSE(app.active("popup/panel"));
    app.wait(10);
    app.click("pause");
    EXPECT_TRUE(app.active("settingPnl"));
    EXPECT_FALSE(app.active("Controller Buttons"));
    app.wait(4);  // nor does a pause
    app.click("Resume");
    app.wait(14.9);
    EXPECT_FALSE(app.active("TimesUpPnl"));
    app.wait(0.2);
    EXPECT_TRUE(app.active("TimesUpPnl"));
    EXPECT_EQ(timerLabel(app), "00:00");
    EXPECT_EQ(app.engine->time().timeScale(), 0);
}

TEST(Level, TheLabelCutsMinutesAndRoundsSecondsWithoutEverShowing60) {
    TestApp app(AppOptions{.memoryPrefs = true});
    openLevel(app, 4);
    struct Case {
        float left;
        const char* label;
    };
    for (Case c :
         {Case{24.98f, "00:25"}, Case{75.2f, "01:15"}, Case{4.2f, "00:04"}, Case{9.5f, "00:10"},
          Case{59.5f, "01:00"}, Case{59.9f, "01:00"}, Case{60.0f, "01:00"}, Case{119.7f, "02:00"},
          Case{0.4f, "00:00"}, Case{0.0f, "00:00"}, Case{120.0f, "02:00"}}) {
        game().timer = c.left;  // time is frozen by the popup, so only the label changes
        app.step(1);
        EXPECT_EQ(timerLabel(app), c.label) << c.left << " s left";
    }
}

TEST(Level, TimeUpWithoutAVideoFailsAtOnceAndTheCloseButtonGivesUp) {
    for (const char* button : {"TimesupWatchButton", "TimesupCloseButton"}) {
        SCOPED_TRACE(button);
        // No advertisement ever fills, so no rewarded video is loaded.
        TestApp app(AppOptions{.settings = {{"ads.provider", "none"}}, .memoryPrefs = true});
        openLevel(app, 0);
        app.click("close");
        app.wait(30.1);
        ASSERT_TRUE(app.active("TimesUpPnl"));
        app.click(button);
        app.step(1);
        EXPECT_EQ(app.scene(), "LevelFailed");
        // Giving up resumes time; the watch button leaves the failed screen frozen.
        EXPECT_EQ(app.engine->time().timeScale(),
                  std::string(button) == "TimesupCloseButton" ? 1 : 0);
    }
}

TEST(Level, ASecondTimeUpAfterTheExtensionGoesStraightToTheFailedScreen) {
    TestApp app(AppOptions{.memoryPrefs = true});
    openLevel(app, 2);
    app.click("close");
    app.wait(25.1);
    ASSERT_TRUE(app.active("TimesUpPnl"));
    // The reward as the advertising manager grants it.
    game().showonce = true;
    game().timer = 30;
    game().canCount = true;
    game().doOnce = false;
    app.engine->scenes().findPath("Canvas/TimesUpPnl")->setActive(false);
    app.engine->time().setTimeScale(1);
    app.step(1);
    EXPECT_EQ(timerLabel(app), "00:30");
    app.wait(30.1);
    EXPECT_EQ(app.scene(), "LevelFailed");
}

TEST(Level, TheBackKeyPausesAndDoesNothingWhilePaused) {
    TestApp app(AppOptions{.memoryPrefs = true});
    openLevel(app, 1);
    app.click("close");
    app.wait(1);
    app.back();
    EXPECT_TRUE(app.active("settingPnl"));
    EXPECT_FALSE(app.active("pause"));
    EXPECT_EQ(app.engine->time().timeScale(), 0);
    app.back();
    app.step(2);
    EXPECT_TRUE(app.active("settingPnl"));
    EXPECT_EQ(app.scene(), "GameScene");
    app.click("Resume");
    EXPECT_FALSE(app.active("settingPnl"));
    EXPECT_TRUE(app.active("pause"));
    EXPECT_TRUE(app.active("Controller Buttons"));
    EXPECT_EQ(app.engine->time().timeScale(), 1);
}

TEST(Level, RestartGivesTheFullTimeAndTheExtensionAgain) {
    TestApp app(AppOptions{.memoryPrefs = true});
    openLevel(app, 3);
    app.click("close");
    app.wait(5);
    game().showonce = true;
    app.click("pause");
    app.click("Restart");
    app.step(1);
    EXPECT_EQ(app.scene(), "GameScene");
    EXPECT_EQ(app.pref("SelectedTrack"), 3);
    EXPECT_EQ(timerLabel(app), "00:45");
    EXPECT_FALSE(game().showonce);
    EXPECT_TRUE(app.active("popup/panel"));
}

TEST(Level, TheTestDriveHasNoIntroAndCountsFromItsFirstFrame) {
    TestApp app(AppOptions{.memoryPrefs = true});
    openLevel(app, 7);
    EXPECT_FALSE(app.active("popup/panel"));
    EXPECT_EQ(app.engine->time().timeScale(), 1);
    app.wait(2);
    EXPECT_EQ(timerLabel(app), "04:58");
}

TEST(Level, HomeGoesToTheMainPanel) {
    TestApp app(AppOptions{.memoryPrefs = true});
    openLevel(app, 0);
    app.click("close");
    app.click("pause");
    app.click("Home");
    app.step(2);
    EXPECT_EQ(app.scene(), "HomeScene");
    EXPECT_TRUE(app.active("mainScreenPanel"));
    EXPECT_EQ(app.engine->time().timeScale(), 1);
}

TEST(Level, TheIntroShowsTheTrackPictureNameAndLesson) {
    TestApp app(AppOptions{.memoryPrefs = true});
    openLevel(app, 3);
    EXPECT_EQ(app.get("popup/panel/Card/img")["sprite"], "ui/tracks/track3");
    EXPECT_EQ(app.get("popup/panel/Card/Title")["text"], "Level 4: The H-track");
    EXPECT_NE(app.get("popup/panel/Card/Info")["text"].get<std::string>().find("reverse"),
              std::string::npos);
}

// The back key on the intro: the pause panel comes up in its place, time
// stays frozen through Resume (the intro is back), and only Drive starts it.
TEST(Level, TheBackKeyOnTheIntroPausesOnTopAndTimeWaitsForDrive) {
    TestApp app(AppOptions{.memoryPrefs = true});
    openLevel(app, 2);
    ASSERT_TRUE(app.active("popup/panel"));
    app.back();
    EXPECT_TRUE(app.active("settingPnl"));
    EXPECT_FALSE(app.active("popup/panel")) << "nothing lies over the pause panel";
    app.wait(2);
    app.click("Resume");
    EXPECT_TRUE(app.active("popup/panel"));
    EXPECT_EQ(app.engine->time().timeScale(), 0);
    app.wait(2);
    EXPECT_EQ(timerLabel(app), "00:25");
    app.click("close");
    app.wait(1);
    EXPECT_EQ(timerLabel(app), "00:24");
    EXPECT_TRUE(app.active("Controller Buttons"));
}

// Enter on the intro starts driving; then the keys drive the car, not the
// keyboard's focus (Space brakes, it presses no button).
TEST(Level, EnterOnTheIntroStartsDrivingAndTheKeysThenDrive) {
    TestApp app(AppOptions{.memoryPrefs = true});
    openLevel(app, 2);
    ASSERT_TRUE(app.active("popup/panel"));
    app.cmd({{"cmd", "key"}, {"key", "Return"}});
    EXPECT_FALSE(app.active("popup/panel"));
    EXPECT_EQ(app.engine->time().timeScale(), 1);
    app.cmd({{"cmd", "key"}, {"key", "Tab"}});
    app.cmd({{"cmd", "key"}, {"key", "Space"}});
    app.cmd({{"cmd", "key"}, {"key", "DownArrow"}});
    EXPECT_FALSE(app.active("settingPnl"));
    EXPECT_EQ(app.scene(), "GameScene");
}

// A phone held upright: the level gives way to a card asking for the phone to
// be turned, stands still under it, and goes on once the screen is wide.
TEST(Level, UprightALevelAsksForThePhoneToBeTurnedAndWaitsForIt) {
    TestApp app(AppOptions{.memoryPrefs = true});
    openLevel(app, 7);  // the test drive: no intro, the clock runs from the start
    auto screen = [&](int w, int h) {
        return app.cmd({{"cmd", "screen"}, {"size", {w, h}}})["portrait"].get<bool>();
    };
    EXPECT_TRUE(screen(412, 915));
    EXPECT_EQ(app.engine->time().timeScale(), 0);
    const std::string before = timerLabel(app);
    app.wait(2);
    EXPECT_EQ(timerLabel(app), before) << "the clock stands still under the card";
    EXPECT_TRUE(app.click("pause")["control"].is_null()) << "the level's controls are out of reach";

    EXPECT_FALSE(screen(915, 412));
    EXPECT_EQ(app.engine->time().timeScale(), 1);
    app.wait(2);
    EXPECT_NE(timerLabel(app), before);

    // A pause taken under the card (the back key) still holds once turned.
    EXPECT_TRUE(screen(360, 640));
    app.back();
    EXPECT_FALSE(screen(640, 360));
    EXPECT_TRUE(app.active("settingPnl"));
    EXPECT_EQ(app.engine->time().timeScale(), 0);
    app.click("Resume");

    // A tall desktop window may drive on, the level drawn as on a wide screen.
    EXPECT_TRUE(screen(720, 1280));
    app.click("ContinueAnyway");
    EXPECT_FALSE(screen(720, 1280)) << "no portrait layout is left";
    EXPECT_EQ(app.engine->time().timeScale(), 1);
    EXPECT_EQ(app.click("pause")["control"], "Canvas/pause");
}

TEST(Level, ALevelStartedUprightShowsItsIntroOnceTurned) {
    TestApp app(AppOptions{.memoryPrefs = true});
    app.cmd({{"cmd", "setPref"}, {"key", "LevelCompleted"}, {"value", 9}});
    app.goHome();
    app.cmd({{"cmd", "screen"}, {"size", {412, 915}}});
    openLevel(app, 1, -1);
    EXPECT_TRUE(app.active("TurnPhone/Card"));
    app.cmd({{"cmd", "screen"}, {"size", {915, 412}}});
    EXPECT_TRUE(app.active("popup/panel"));
    EXPECT_EQ(app.engine->time().timeScale(), 0) << "the intro holds the level";
    app.click("close");
    EXPECT_EQ(app.engine->time().timeScale(), 1);
    const auto bad = app.tryCmd({{"cmd", "screen"}, {"size", {100, 915}}});
    EXPECT_EQ(bad["ok"], false);
}
