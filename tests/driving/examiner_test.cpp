// The examiner, through the driver: each criterion is caught when the car
// does it wrong and left alone when it is driven right; the failed screen
// names the fault and where; the completed screen shows the points lost.
#include "level_fixture.h"

#include "driving/ExamRecord.h"
#include "driving/Traffic.h"
#include "platform/audio/audio.h"
#include "platform/core/asset_dirs.h"
#include "platform/core/scenes.h"
#include "platform/vehicle/controls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using ll::Json;
using lltest::AppOptions;
using lltest::game;
using lltest::openLevel;
using lltest::placeCar;
using lltest::TestApp;

namespace {

// A level started as a user starts it, the belt fastened unless asked not to.
void begin(TestApp& app, int track, bool belt = true) {
    openLevel(app, track);
    if (track != 7) app.click("close");
    if (belt) app.cmd({{"cmd", "key"}, {"key", "B"}});
    app.step(2);
}

std::vector<std::string> kinds() {
    std::vector<std::string> out;
    for (const ExamFault& f : examRecord().faults) out.push_back(f.kind);
    return out;
}

bool marked(const std::string& kind) {
    for (const ExamFault& f : examRecord().faults)
        if (f.kind == kind) return true;
    return false;
}

void gas(TestApp& app, bool on) {
    app.cmd({{"cmd", on ? "press" : "release"}, {"path", "Gas"}});
}

TrafficLight& mainLight(TestApp& app) {
    return *app.engine->scenes()
                .findAll("Track7/LevelObsticleSet/Scenery/LightMain")
                .at(0)
                ->getComponent<TrafficLight>();
}

ll::Object& person(TestApp& app) {
    return *app.engine->scenes().findAll("CrossingZebra/Pedestrian1").at(0);
}

}  // namespace

// Level 1: a stop with the front bumper over the stop line fails at once;
// the same stop behind the line is a clean one.
TEST(Examiner, AStopWithTheBumperOverTheLineFailsAndOneBehindItDoesNot) {
    for (bool over : {true, false}) {
        SCOPED_TRACE(over ? "over the line" : "behind it");
        TestApp app(AppOptions{.memoryPrefs = true});
        begin(app, 0);
        // The zone's line is 25.8 m up the road; the bumper 1.85 m ahead of the car's middle.
        placeCar(app, -1.75, over ? 24.6 : 23.4, 0, 0, 0.05);
        app.wait(2.5);
        EXPECT_EQ(marked("fault.stopLine"), over) << testing::PrintToString(kinds());
        if (!over) continue;
        app.wait(2);
        ASSERT_EQ(app.scene(), "LevelFailed");
        EXPECT_EQ(app.get("Canvas/Card/Cause")["text"], "Crossed the stop line");
        EXPECT_EQ(app.get("Canvas/Card/Where")["text"].get<std::string>().rfind("at the stop line", 0),
                  0u);
    }
}

// Level 7: stopped in the gradient's box and let roll, 40 cm back fails;
// held on the hand brake, or on the brake pedal, it stays put however long
// the learner waits.
TEST(Examiner, ARollBackOfFortyCentimetresOnTheGradientFailsAndTheBrakesHold) {
    enum class Hold { None, HandBrake, Pedal };
    for (Hold hold : {Hold::None, Hold::HandBrake, Hold::Pedal}) {
        SCOPED_TRACE(hold == Hold::None        ? "rolling"
                     : hold == Hold::HandBrake ? "hand brake"
                                               : "pedal");
        TestApp app(AppOptions{.memoryPrefs = true});
        begin(app, 6);
        // On the slope, in the stop box, held by the brake pedal until it has counted as a stop.
        app.cmd({{"cmd", "press"}, {"path", "Brake"}});
        placeCar(app, 0, 7.2, 0, 0, 0.8);
        app.wait(2.6);
        const double at = app.get("Car")["position"][2].get<double>();
        if (hold == Hold::HandBrake) app.cmd({{"cmd", "key"}, {"key", "H"}});
        if (hold != Hold::Pedal) app.cmd({{"cmd", "release"}, {"path", "Brake"}});
        app.wait(hold == Hold::None ? 3 : 15);
        EXPECT_EQ(marked("fault.rollBack"), hold == Hold::None) << testing::PrintToString(kinds());
        if (hold != Hold::None) {
            EXPECT_NEAR(app.get("Car")["position"][2].get<double>(), at, 0.02) << "no creep";
            continue;
        }
        app.wait(2);
        ASSERT_EQ(app.scene(), "LevelFailed");
        EXPECT_EQ(app.get("Canvas/Card/Cause")["text"], "Rolled back more than 30 cm");
    }
}

// The test drive's left turn at the junction: reaching it without the
// indicator is marked; with the left indicator on it is not.
TEST(Examiner, ATurnWithoutTheIndicatorIsMarkedAndOneWithItIsNot) {
    for (bool indicate : {false, true}) {
        SCOPED_TRACE(indicate ? "indicating" : "not indicating");
        TestApp app(AppOptions{.memoryPrefs = true});
        begin(app, 7);
        if (indicate) app.cmd({{"cmd", "key"}, {"key", "Q"}});
        placeCar(app, -1.75, 80, 0, 2.0, 0.05);
        app.wait(1.5);
        EXPECT_EQ(marked("fault.indicator"), !indicate) << testing::PrintToString(kinds());
        EXPECT_EQ(game().doOnce, false) << "a minor fault: the drive goes on";
    }
}

// The town's speed breaker above 10 km/h is marked; at walking pace it is not.
TEST(Examiner, TheBreakerAtSpeedIsMarkedAndAtWalkingPaceItIsNot) {
    for (double speed : {6.0, 2.0}) {
        SCOPED_TRACE(speed);
        TestApp app(AppOptions{.memoryPrefs = true});
        begin(app, 7);
        placeCar(app, -1.75, 27, 0, speed, 0.05);
        app.wait(3);
        EXPECT_EQ(marked("fault.breaker"), speed > 3) << testing::PrintToString(kinds());
    }
}

// Over the stop line on red fails; on green it does not.
TEST(Examiner, GoingOnRedFailsAndOnGreenIsNoFault) {
    for (bool red : {true, false}) {
        SCOPED_TRACE(red ? "red" : "green");
        TestApp app(AppOptions{.memoryPrefs = true});
        begin(app, 7);
        if (!red) {
            for (int i = 0; i < 60 * 40 && mainLight(app).state != "green"; ++i) app.step(1);
        }
        ASSERT_EQ(mainLight(app).state, red ? "red" : "green");
        placeCar(app, -1.75, 74, 0, 4.0, 0.05);
        app.wait(1.5);
        EXPECT_EQ(marked("fault.redLight"), red) << testing::PrintToString(kinds());
        if (!red) continue;
        app.wait(2);
        ASSERT_EQ(app.scene(), "LevelFailed");
        EXPECT_EQ(app.get("Canvas/Card/Cause")["text"], "Went through a red light");
        EXPECT_EQ(app.get("Canvas/Card/Where")["text"].get<std::string>().rfind("at the junction", 0),
                  0u);
    }
}

// After the stop at the zebra: driving on while someone is crossing fails;
// waiting until they are over is right.
TEST(Examiner, NotGivingWayAtTheZebraFailsAndWaitingForThePersonDoesNot) {
    for (bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "waiting" : "driving on");
        TestApp app(AppOptions{.memoryPrefs = true});
        begin(app, 7);
        app.wait(11);
        app.cmd({{"cmd", "press"}, {"path", "Brake"}});
        placeCar(app, -1.75, 49.5, 0, 0, 0.05);  // in the stop box, the bumper behind the line
        app.wait(3);
        app.cmd({{"cmd", "release"}, {"path", "Brake"}});
        auto* walker = person(app).getComponent<Pedestrian>();
        for (int i = 0; i < 60 * 10 && !walker->walking; ++i) app.step(1);
        ASSERT_TRUE(walker->walking) << "someone is crossing";
        if (wait) {
            for (int i = 0; i < 60 * 15 && walker->walking; ++i) app.step(1);
            ASSERT_FALSE(walker->walking);
        }
        placeCar(app, -1.75, 50.5, 0, 3.0, 0.05);
        app.wait(2);
        EXPECT_EQ(marked("fault.zebra"), !wait) << testing::PrintToString(kinds());
    }
}

// Moving off unbelted is marked (with its message); belted it is not.
TEST(Examiner, MovingOffWithoutTheSeatBeltIsMarked) {
    for (bool belt : {false, true}) {
        SCOPED_TRACE(belt ? "belted" : "unbelted");
        TestApp app(AppOptions{.memoryPrefs = true});
        begin(app, 1, belt);
        gas(app, true);
        app.wait(1.5);
        gas(app, false);
        EXPECT_EQ(marked("fault.seatBelt"), !belt) << testing::PrintToString(kinds());
        if (!belt) {
            EXPECT_EQ(app.field("DriveCoach", "shown"), "msg.seatBelt");
        }
    }
}

// Level 1's lane: a wheel over the centre line is marked once.
TEST(Examiner, OverTheCentreLineIsMarkedOnce) {
    TestApp app(AppOptions{.memoryPrefs = true});
    begin(app, 0);
    placeCar(app, -0.5, 6, 0, 3.0, 0.05);
    app.wait(1.5);
    EXPECT_EQ(kinds(), std::vector<std::string>{"fault.lane"});
}

// Level 3: the car at rest in the finish box but at a slant: completed, with
// the points it cost on the examiner's sheet.
TEST(Examiner, TheCompletedScreenShowsThePointsLostAndTheFault) {
    TestApp app(AppOptions{.memoryPrefs = true});
    begin(app, 2);
    placeCar(app, 0, -14.4, 14, 0, 0.05);
    for (int i = 0; i < 60 * 12 && app.scene() == "GameScene"; ++i) app.step(1);
    ASSERT_EQ(app.scene(), "LevelCompleted");
    EXPECT_EQ(kinds(), std::vector<std::string>{"fault.bayAngle"});
    EXPECT_EQ(app.get("Canvas/Card/Sheet/Score")["text"], "90 of 100 points");
    EXPECT_EQ(app.get("Canvas/Card/Sheet/Detail")["text"].get<std::string>().rfind(
                  "Points lost: 10", 0),
              0u);
    EXPECT_NE(app.get("Canvas/Card/Sheet/Faults")["text"].get<std::string>().find(
                  "Not straight in the bay"),
              std::string::npos);
    EXPECT_EQ(app.get("Canvas/Card/Map")["sprite"], "ui/tracks/track2_map");
}

// The hand brake: not pulled in the gradient's stop is marked once the car
// moves off; driving off with it still on is marked too.
TEST(Examiner, TheHandBrakeIsWantedOnTheGradientAndNotWhileDriving) {
    TestApp app(AppOptions{.memoryPrefs = true});
    begin(app, 6);
    app.cmd({{"cmd", "press"}, {"path", "Brake"}});
    placeCar(app, 0, 7.2, 0, 0, 0.8);
    app.wait(2.6);
    placeCar(app, 0, 12.5, 0, 4.0, 1.3);  // away up the slope, the zone let go of
    app.cmd({{"cmd", "release"}, {"path", "Brake"}});
    app.wait(0.5);
    EXPECT_TRUE(marked("fault.handBrake")) << testing::PrintToString(kinds());
    app.cmd({{"cmd", "key"}, {"key", "H"}});
    placeCar(app, 0, 20, 0, 4.0, 1.3);
    app.wait(0.3);
    EXPECT_TRUE(marked("fault.handBrakeOn")) << testing::PrintToString(kinds());
}

// A message is spoken too, in the learner's language, from the clips the
// build made; with the sound switched off it is only shown.
TEST(Examiner, MessagesAreSpokenInTheLearnersLanguageUnlessTheSoundIsOff) {
    struct Case {
        const char* locale;
        int sound;
        const char* clip;  // null: nothing said
    };
    for (Case c : {Case{"en_IN.UTF-8", 1, "voice/en/msg.seatBelt"},
                   Case{"hi_IN.UTF-8", 1, "voice/hi/msg.seatBelt"},
                   Case{"en_IN.UTF-8", 0, nullptr}}) {
        SCOPED_TRACE(std::string(c.locale) + (c.sound ? " sound on" : " sound off"));
        TestApp app(AppOptions{.memoryPrefs = true, .locale = c.locale});
        app.cmd({{"cmd", "setPref"}, {"key", "ISSOUNDON"}, {"value", c.sound}});
        begin(app, 1, false);
        auto& backend = static_cast<ll::HeadlessAudio&>(app.engine->audio().backend());
        const std::size_t before = backend.played.size();
        gas(app, true);
        app.step(3);
        gas(app, false);
        EXPECT_EQ(app.field("DriveCoach", "shown"), "msg.seatBelt");
        std::vector<std::string> said;
        for (std::size_t i = before; i < backend.played.size(); ++i)
            if (backend.played[i].clip.rfind("voice/", 0) == 0) said.push_back(backend.played[i].clip);
        EXPECT_EQ(said, c.clip ? std::vector<std::string>{c.clip} : std::vector<std::string>{});
    }
}

// Every message the examiner can say has its clip in both languages.
TEST(Examiner, EveryMessageHasItsVoiceClipInEnglishAndHindi) {
    TestApp app(AppOptions{.memoryPrefs = true});
    int clips = 0;
    for (const char* lang : {"en", "hi"})
        for (const char* key : {"msg.stopBehindLine", "msg.waitForZone", "msg.indicator", "msg.breaker",
                                "fault.redLight", "fault.zebra", "fault.touched.pole"}) {
            std::string file = ll::builtInArtDir() + "/voice/" + lang + "/" + key + ".wav";
            EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
            ++clips;
        }
    EXPECT_EQ(clips, 14);
}

// Running into a car of the town's traffic fails the level, named on the failed screen.
TEST(Examiner, TouchingAnotherCarIsAMajorFault) {
    TestApp app(AppOptions{.memoryPrefs = true});
    begin(app, 7);
    app.wait(2);
    const Json at = app.get("Traffic/TrafficCar1")["position"];
    const double z = at[2].get<double>();
    ASSERT_GT(z, 20) << "the car is still up the road";
    // Behind it in its lane, facing the way it goes (south), and faster.
    placeCar(app, 1.75, z + 7, 180, 9.0, 0.05);
    app.wait(1.5);
    EXPECT_EQ(kinds(), std::vector<std::string>{"fault.touched.car"});
    app.wait(2);
    ASSERT_EQ(app.scene(), "LevelFailed");
    EXPECT_EQ(app.get("Canvas/Card/Cause")["text"], "Touched another car");
}

// Out of time: the failed screen says so.
TEST(Examiner, RunningOutOfTimeIsNamedOnTheFailedScreen) {
    TestApp app(AppOptions{.settings = {{"ads.provider", "none"}}, .memoryPrefs = true});
    begin(app, 2);
    game().timer = 0.5f;
    app.wait(1);
    ASSERT_TRUE(app.active("TimesUpPnl"));
    app.click("TimesupCloseButton");
    app.step(2);
    ASSERT_EQ(app.scene(), "LevelFailed");
    EXPECT_EQ(app.get("Canvas/Card/Cause")["text"], "Ran out of time");
}

// The town's traffic, people and light go the same way on every drive.
TEST(Examiner, TheTownsTrafficIsTheSameOnEveryDrive) {
    std::vector<Json> ends;
    for (int run = 0; run < 2; ++run) {
        TestApp app(AppOptions{.memoryPrefs = true});
        begin(app, 7);
        app.wait(20);
        Json state = Json::array();
        for (ll::Object* o : app.engine->scenes().findAll("Traffic/TrafficCar1"))
            state.push_back(app.get(o->path())["position"]);
        state.push_back(app.get("CrossingZebra/Pedestrian1")["position"]);
        state.push_back(mainLight(app).state);
        ends.push_back(state);
    }
    EXPECT_EQ(ends[0], ends[1]);
}
