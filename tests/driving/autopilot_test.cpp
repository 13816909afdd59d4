// The autopilot drives every track with the player's controls: the tracks
// can be driven inside their limits, the levels unlock in order, and the
// "Show me" demonstration records nothing.
#include "level_fixture.h"

#include "driving/Autopilot.h"
#include "driving/ExamRecord.h"
#include "platform/core/scenes.h"
#include "platform/vehicle/car_controller.h"

#include <gtest/gtest.h>

#include <cstdio>

using ll::Json;
using lltest::AppOptions;
using lltest::game;
using lltest::openLevel;
using lltest::TestApp;

namespace {

struct Drive {
    std::string scene;
    float timeLeft = -1;  // on the level's clock when it stopped
    double seconds = 0;   // of game time from the start of the drive
};

Drive autopilot(TestApp& app, int track) {
    if (track != 7) app.click("close");
    app.cmd({{"cmd", "call"}, {"script", "Autopilot"}, {"op", "Drive"}});
    Drive run;
    const double limit = GameScript::timeLimit(track) + 10;
    for (int frame = 0; frame < limit * 60; ++frame) {
        app.step(1);
        if (GameScript* g = GameScript::instance.get(); g && !g->canCount && run.timeLeft < 0)
            run.timeLeft = g->timer;
        if (app.scene() != "GameScene") {
            run.seconds = frame / 60.0;
            break;
        }
    }
    run.scene = app.scene();
    return run;
}

}  // namespace

TEST(Autopilot, DrivesEveryTrackInOrderAndEachOneUnlocksTheNext) {
    TestApp app(AppOptions{.memoryPrefs = true});
    app.goHome();
    app.click("StartBtn");
    app.click("CategaryPracticBtn");
    for (int track = 0; track <= 7; ++track) {
        SCOPED_TRACE("track " + std::to_string(track));
        // Each "Next" leaves the home screen on the panel where the next level opens.
        if (track <= 6) {
            ASSERT_TRUE(app.active("levelSelectionPanel"));
            app.click("SelectLevel:" + std::to_string(track + 1));
        } else {
            ASSERT_TRUE(app.active("CategarySelectionPanel"));
            app.click("CategarySelectionPanel/panel");
        }
        app.step(2);
        ASSERT_EQ(app.scene(), "GameScene");
        Drive run = autopilot(app, track);
        ASSERT_EQ(run.scene, "LevelCompleted") << "after " << run.seconds << " s";
        EXPECT_GT(run.timeLeft, 0);
        for (const ExamFault& f : examRecord().faults)
            ADD_FAILURE() << "the examiner marked " << f.kind << " " << f.place;
        EXPECT_EQ(examRecord().score(), ExamRecord::kFullPoints);
        EXPECT_EQ(app.pref("LevelCompleted"), track + 2);
        std::printf("track %d: done with %.1f of %.0f s left\n", track, run.timeLeft,
                    GameScript::timeLimit(track));
        app.click("Next");
        app.step(2);
        ASSERT_EQ(app.scene(), "HomeScene");
    }
    EXPECT_TRUE(app.active("mainScreenPanel")) << "after the test drive";
}

// The same with the manual gearbox: the clutch down to stop and to change
// gear, let up gently to move off, and never a stall.
TEST(Autopilot, DrivesEveryTrackWithTheManualGearboxWithoutAFault) {
    TestApp app(AppOptions{.memoryPrefs = true});
    app.cmd({{"cmd", "setPref"}, {"key", "Gearbox"}, {"value", 1}});
    for (int track = 0; track <= 7; ++track) {
        SCOPED_TRACE("track " + std::to_string(track));
        if (track > 0) {
            app.click("Home");
            app.step(2);
        }
        openLevel(app, track, track == 0 ? 9 : -1);
        auto* car = app.engine->scenes().find("Car")->getComponent<ll::CarController>();
        ASSERT_TRUE(car->manual);
        Drive run = autopilot(app, track);
        ASSERT_EQ(run.scene, "LevelCompleted") << "after " << run.seconds << " s";
        for (const ExamFault& f : examRecord().faults)
            ADD_FAILURE() << "the examiner marked " << f.kind << " " << f.place;
        std::printf("track %d, manual: done with %.1f of %.0f s left\n", track, run.timeLeft,
                    GameScript::timeLimit(track));
    }
}

TEST(Autopilot, TheSameDriveEndsTheSameWay) {
    std::vector<std::pair<float, Json>> ends;
    for (int i = 0; i < 2; ++i) {
        TestApp app(AppOptions{.memoryPrefs = true});
        openLevel(app, 4);
        app.click("close");
        app.cmd({{"cmd", "call"}, {"script", "Autopilot"}, {"op", "Drive"}});
        app.wait(30);
        ends.emplace_back(game().timer, app.get("Car")["position"]);
    }
    EXPECT_EQ(ends[0].first, ends[1].first);
    EXPECT_EQ(ends[0].second, ends[1].second);
}

TEST(Autopilot, ShowMeDemonstratesWithoutRecordingAndStartsTheLevelAgain) {
    TestApp app(AppOptions{.memoryPrefs = true});
    openLevel(app, 2, 3);
    app.click("ShowMe");
    EXPECT_FALSE(app.active("popup/panel"));
    EXPECT_TRUE(app.active("Canvas/demo"));
    EXPECT_EQ(app.engine->time().timeScale(), 1);
    const auto loads = app.engine->scenes().loadHistory().size();
    for (int i = 0; i < 40 * 60 && app.engine->scenes().loadHistory().size() == loads; ++i)
        app.step(1);
    app.step(1);
    ASSERT_GT(app.engine->scenes().loadHistory().size(), loads);
    EXPECT_EQ(app.engine->scenes().loadHistory().back().name, "GameScene");
    EXPECT_EQ(app.pref("LevelCompleted"), 3) << "nothing unlocked";
    EXPECT_EQ(app.pref("BestTime2"), -999) << "no best time";
    EXPECT_TRUE(app.active("popup/panel")) << "the learner's own turn";
    EXPECT_FALSE(app.active("Canvas/demo"));
}

// A completed level keeps its best time, shown on its tile; a slower run
// leaves it; "Show me" records none.
TEST(Autopilot, ACompletedLevelKeepsItsBestTimeForItsTile) {
    TestApp app(AppOptions{.memoryPrefs = true});
    openLevel(app, 2, 3);
    Drive run = autopilot(app, 2);
    ASSERT_EQ(run.scene, "LevelCompleted");
    const double driven = GameScript::timeLimit(2) - run.timeLeft;
    EXPECT_NEAR(app.pref("BestTime2") / 1000.0, driven, 0.1);
    std::string detail = app.get("Sheet/Detail")["text"];
    EXPECT_NE(detail.find("a new best!"), std::string::npos) << detail;
    // A best faster than the autopilot stays as it is.
    app.cmd({{"cmd", "setPref"}, {"key", "BestTime2"}, {"value", 5000}});
    app.click("Retry");
    app.step(2);
    run = autopilot(app, 2);
    ASSERT_EQ(run.scene, "LevelCompleted");
    EXPECT_EQ(app.pref("BestTime2"), 5000);
    detail = app.get("Sheet/Detail")["text"].get<std::string>();
    EXPECT_NE(detail.find("Time: "), std::string::npos) << detail;  // this run's, beside the best
    EXPECT_NE(detail.find("Best: 5.0 s"), std::string::npos) << detail;
    app.click("Next");
    app.step(2);
    ASSERT_TRUE(app.active("levelSelectionPanel"));
    EXPECT_EQ(app.get("SelectLevel:3/Best")["text"], "Best 5.0 s");
    EXPECT_FALSE(app.active("SelectLevel:1/Best"));  // never completed in this store
    EXPECT_FALSE(app.active("SelectLevel:4/Best"));
}
