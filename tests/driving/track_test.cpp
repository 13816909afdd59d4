// What happens on a track: hazards, stop zones, the arrows and their gear,
// the finish countdown and the blocked gas pedal. The car is put where a
// case needs it with the driver's place command.
#include "level_fixture.h"

#include "driving/CarScript.h"
#include "driving/PathArrowScript.h"
#include "platform/core/scenes.h"
#include "platform/vehicle/controls.h"

#include <gtest/gtest.h>

using ll::Json;
using lltest::AppOptions;
using lltest::game;
using lltest::openLevel;
using lltest::placeCar;
using lltest::TestApp;

namespace {

// A level with its popup closed, the car standing still at the start.
void drive(TestApp& app, int track) {
    openLevel(app, track);
    if (track != 7) app.click("close");
    app.step(2);
}

bool exists(TestApp& app, const std::string& path) {
    return !app.tryCmd({{"cmd", "find"}, {"name", path}})["objects"].empty();
}

void setGear(TestApp& app, double value) {
    app.cmd({{"cmd", "setValue"}, {"path", "GearLever/Lever"}, {"value", value}});
    app.step(1);
}

ll::Pedal& gasPedal(TestApp& app) {
    return *app.engine->scenes().find("Gas")->getComponent<ll::Pedal>();
}

PathArrowScript& arrow(TestApp& app, const std::string& path) {
    return *app.engine->scenes().findAll(path).at(0)->getComponent<PathArrowScript>();
}

std::string countLabel(TestApp& app) {
    return app.get("counttext")["text"].get<std::string>();
}

// Steps until the condition holds; the game seconds it took, or -1.
template <class F>
double stepUntil(TestApp& app, F done, double limit = 10) {
    for (int i = 0; i < limit * 60; ++i) {
        if (done()) return i / 60.0;
        app.step(1);
    }
    return -1;
}

}  // namespace

TEST(Hazards, AHitJustBeforeTimeUpFailsTwoSecondsLaterWithoutTheTimeUpPanel) {
    TestApp app(AppOptions{.memoryPrefs = true});
    drive(app, 1);
    game().timer = 1.0f;
    app.cmd({{"cmd", "press"}, {"path", "Gas"}});
    placeCar(app, 1.0, 3.0, 90, 3.0, 0.05);  // sideways into the kerb on the right
    ASSERT_GE(stepUntil(
                  app, [] { return game().doOnce; }, 1.0),
              0)
        << "the kerb was not hit";
    EXPECT_FALSE(game().canCount);
    EXPECT_TRUE(app.get("Out")["audio"]["playing"]);
    EXPECT_FALSE(app.get("Gas")["interactable"]);
    EXPECT_EQ(gasPedal(app).input, 0) << "the held gas pedal gives nothing";
    app.wait(1.9);
    EXPECT_EQ(app.scene(), "GameScene");
    EXPECT_FALSE(app.active("TimesUpPnl"));
    app.wait(0.15);
    EXPECT_EQ(app.scene(), "LevelFailed");
}

// A tape is no bar: the car is not lifted over it, and the piece it went into
// breaks instead of being drawn through the car; the touch still ends the level.
TEST(Hazards, ATapeGivesWayAndTheTouchFailsTheLevel) {
    TestApp app(AppOptions{.memoryPrefs = true});
    drive(app, 2);
    placeCar(app, 0, -8, 90, 2.5, 0.05);  // sideways into the tape on the right
    ASSERT_GE(stepUntil(
                  app, [] { return game().doOnce; }, 1.5),
              0)
        << "the tape was not touched";
    app.step(10);
    int broken = 0;
    for (ll::Object* tape : app.engine->scenes().findAll("Track2/LevelObsticleSet/Hazards"))
        ll::forEachObject(*tape, [&](ll::Object& o) {
            if (auto* t = o.getComponent<BarrierTape>(); t && t->broken) {
                ++broken;
                EXPECT_FALSE(o.child(0)->activeInHierarchy());
            }
        });
    EXPECT_GE(broken, 1);
    const Json car = app.get("Car");
    EXPECT_LT(std::abs(car["rotation"][0].get<double>()), 3) << "not tipped up over a bar";
    EXPECT_LT(std::abs(car["rotation"][2].get<double>()), 3);
    app.wait(2.1);
    EXPECT_EQ(app.scene(), "LevelFailed");
}

TEST(Hazards, OnlyObjectsTaggedGameOverEndTheLevel) {
    TestApp app(AppOptions{.memoryPrefs = true});
    drive(app, 0);
    placeCar(app, -1.75, 16.0, 0, 3.0, 0.05);  // through an arrow and on, clear of the kerbs
    app.wait(1.5);
    EXPECT_FALSE(game().doOnce);
    EXPECT_TRUE(game().canCount);
}

TEST(StopZones, DrivingThroughWithoutStoppingFailsAtOnce) {
    TestApp app(AppOptions{.memoryPrefs = true});
    drive(app, 0);
    placeCar(app, -1.75, 20.5, 0, 5.0, 0.05);
    double t = stepUntil(
        app, [&] { return app.scene() == "LevelFailed"; }, 3);
    ASSERT_GE(t, 0);
    EXPECT_LT(t, 2.5) << "failed once the car is out of the zone, not later";
}

TEST(StopZones, AFullStopOfTwoSecondsRemovesTheZoneAndTheCarDrivesOn) {
    TestApp app(AppOptions{.memoryPrefs = true});
    drive(app, 0);
    placeCar(app, -1.75, 24.0, 0, 0, 0.05);
    auto* zone = app.engine->scenes()
                     .findAll("Track0/LevelObsticleSet/StopZones/StopZone1")
                     .at(0)
                     ->getComponent<StopScript>();
    ASSERT_GE(stepUntil(
                  app, [&] { return zone->a == 1; }, 1.0),
              0)
        << "the car came to rest";
    EXPECT_NEAR(
        stepUntil(
            app, [&] { return !exists(app, "Track0/LevelObsticleSet/StopZones/StopZone1"); }, 3.0),
        2.0, 0.05);
    placeCar(app, -1.75, 24.0, 0, 4.0, 0.05);
    app.wait(1.5);
    EXPECT_EQ(app.scene(), "GameScene");
}

TEST(StopZones, LeavingDuringTheWaitFails) {
    TestApp app(AppOptions{.memoryPrefs = true});
    drive(app, 0);
    placeCar(app, -1.75, 24.0, 0, 0, 0.05);
    app.wait(1.0);
    placeCar(app, -1.75, 24.0, 0, 6.0, 0.05);
    app.wait(1.2);
    EXPECT_EQ(app.scene(), "LevelFailed");
}

TEST(Arrows, AForwardArrowIsCollectedOnlyOutOfReverseAndRevealsTheNextFour) {
    TestApp app(AppOptions{.memoryPrefs = true});
    drive(app, 0);
    EXPECT_FALSE(app.active("Track0/Levelpath/Arrow5"));
    setGear(app, 1);
    placeCar(app, -1.75, 4.0, 0, 2.5, 0.05);
    app.wait(1.5);
    EXPECT_TRUE(exists(app, "Track0/Levelpath/Arrow1")) << "entered in reverse gear";
    setGear(app, 0);
    placeCar(app, -1.75, 4.0, 0, 2.5, 0.05);
    app.wait(1.5);
    EXPECT_FALSE(exists(app, "Track0/Levelpath/Arrow1"));
    for (const char* next : {"Arrow2", "Arrow3", "Arrow4", "Arrow5"})
        EXPECT_TRUE(app.active(std::string("Track0/Levelpath/") + next)) << next;
    EXPECT_FALSE(app.active("Track0/Levelpath/Finish"));
}

TEST(Arrows, AReverseArrowNeedsTheReversingFlagWhichNeutralKeeps) {
    TestApp app(AppOptions{.memoryPrefs = true});
    drive(app, 2);
    placeCar(app, 0, -2.5, 0, -2.0, 0.05);
    app.wait(1.5);
    EXPECT_TRUE(exists(app, "Track2/Levelpath/Arrow1")) << "entered in forward gear";
    setGear(app, 1);
    setGear(app, 0.5);
    EXPECT_TRUE(arrow(app, "Track2/Levelpath/Arrow1").bbtnPrss);
    placeCar(app, 0, 6, 0, 0, 0.05);  // clear of the arrow, so the next pass enters it anew
    app.step(3);
    placeCar(app, 0, -2.5, 0, -2.0, 0.05);
    app.wait(1.5);
    EXPECT_FALSE(exists(app, "Track2/Levelpath/Arrow1"));
}

TEST(Finish, CountsDownOneSecondApartAndCompletesThreeSecondsAfterZero) {
    TestApp app(AppOptions{.memoryPrefs = true});
    drive(app, 2);
    placeCar(app, 0, -14.5, 0, 0, 0.05);
    ASSERT_GE(stepUntil(
                  app, [&] { return countLabel(app) == "3"; }, 0.5),
              0);
    EXPECT_TRUE(game().canCount) << "the clock runs through the countdown";
    EXPECT_NEAR(stepUntil(app, [&] { return countLabel(app) == "2"; }), 1.0, 0.05);
    EXPECT_NEAR(stepUntil(app, [&] { return countLabel(app) == "1"; }), 1.0, 0.05);
    EXPECT_NEAR(stepUntil(app, [&] { return countLabel(app) == "0"; }), 1.0, 0.05);
    app.step(3);
    EXPECT_EQ(countLabel(app), "");
    EXPECT_FALSE(game().canCount);
    EXPECT_TRUE(app.active("endOver"));
    EXPECT_FALSE(app.active("All Audio Sources")) << "the level falls silent";
    EXPECT_TRUE(gasPedal(app).t);
    app.cmd({{"cmd", "press"}, {"path", "Gas"}});
    app.step(1);
    EXPECT_EQ(gasPedal(app).input, 0) << "the held gas pedal gives nothing";
    const float left = game().timer;
    app.wait(1);
    EXPECT_EQ(game().timer, left);
    EXPECT_NEAR(stepUntil(app, [&] { return app.scene() == "LevelCompleted"; }), 2.0, 0.1);
    EXPECT_EQ(app.pref("LevelCompleted"), 9) << "a replay of a lower level unlocks nothing";
}

TEST(Finish, DrivingOutDisarmsItAndStoppingAgainStartsAtThree) {
    TestApp app(AppOptions{.memoryPrefs = true});
    drive(app, 2);
    placeCar(app, 0, -14.5, 0, 0, 0.05);
    app.wait(1.2);
    ASSERT_EQ(countLabel(app), "2");
    placeCar(app, 0, -14.5, 0, 6.0, 0.05);  // out of the front of the box
    app.wait(1.5);
    EXPECT_EQ(countLabel(app), "");
    EXPECT_FALSE(arrow(app, "Track2/Levelpath/Finish").comp);
    placeCar(app, 0, -14.5, 0, 0, 0.05);
    ASSERT_GE(stepUntil(
                  app, [&] { return countLabel(app) == "3"; }, 0.5),
              0);
}

TEST(Finish, TheTimeCanRunOutDuringTheCountdown) {
    TestApp app(AppOptions{.memoryPrefs = true});
    drive(app, 2);
    placeCar(app, 0, -14.5, 0, 0, 0.05);
    app.wait(0.5);
    ASSERT_EQ(countLabel(app), "3");
    game().timer = 1.0f;
    app.wait(1.2);
    EXPECT_TRUE(app.active("TimesUpPnl"));
}

TEST(GasPedal, OutputsTwoThousandWhileHeld) {
    TestApp app(AppOptions{.memoryPrefs = true});
    drive(app, 0);
    app.cmd({{"cmd", "press"}, {"path", "Gas"}});
    app.step(1);
    EXPECT_EQ(gasPedal(app).input, 2000.0f);
    app.cmd({{"cmd", "release"}, {"path", "Gas"}});
    app.step(1);
    EXPECT_EQ(gasPedal(app).input, 0);
}
