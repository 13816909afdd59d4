// Graphics quality: the fixed settings, and Auto finding the level a device
// holds 60 frames a second at, from frame times of devices made up here.
#include "platform/app/graphics_quality.h"
#include "platform/core/prefs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

namespace {

using ll::GraphicsQuality;
using ll::QualitySetting;

// Seconds a frame takes at a level.
using Device = std::function<double(int level)>;

double area(int level) {
    double s = GraphicsQuality::levels()[static_cast<std::size_t>(level)].scale;
    return s * s;
}

// A frame that costs `fixedMs` whatever the level plus `pixelMs` at the full picture.
Device software(double fixedMs, double pixelMs) {
    return [=](int level) { return (fixedMs + pixelMs * area(level)) / 1000.0; };
}

// The same held to a 60 Hz display's refresh: a frame ends at the next one.
Device refreshed(Device work) {
    return [=](int level) {
        double t = work(level);
        return std::ceil(t / GraphicsQuality::kBudget - 1e-9) * GraphicsQuality::kBudget;
    };
}

struct TimeAt {
    std::map<int, double> secondsAt;  // by level
};

TimeAt drive(GraphicsQuality& g, const Device& device, double seconds) {
    TimeAt r;
    for (double t = 0; t < seconds;) {
        int level = g.level();
        double dt = device(level);
        g.frameDrawn(dt, true);
        r.secondsAt[level] += dt;
        t += dt;
    }
    return r;
}

void menus(GraphicsQuality& g, int frames = 10) {
    for (int i = 0; i < frames; ++i) g.frameDrawn(0.004, false);
}

}  // namespace

TEST(GraphicsQuality, HighAndBatterySaverHoldTheirLevelWhateverTheFrames) {
    GraphicsQuality g;
    g.setSetting(QualitySetting::High);
    drive(g, software(5, 200), 20);
    EXPECT_EQ(g.level(), 0);
    EXPECT_EQ(g.minFrameInterval(true), 0);
    g.setSetting(QualitySetting::BatterySaver);
    EXPECT_EQ(g.level(), GraphicsQuality::kBatterySaverLevel);
    drive(g, software(1, 2), 20);
    EXPECT_EQ(g.level(), GraphicsQuality::kBatterySaverLevel);
    EXPECT_DOUBLE_EQ(g.minFrameInterval(true), 1.0 / 30.0);
    EXPECT_EQ(g.minFrameInterval(false), 0) << "menus are not held back";
    EXPECT_EQ(g.changes(), 0);
    EXPECT_FALSE(GraphicsQuality::levels()[GraphicsQuality::kBatterySaverLevel].softShadows);
    EXPECT_EQ(GraphicsQuality::levels()[0].scale, 1.0f);
    EXPECT_EQ(GraphicsQuality::levels()[0].shadowSize, 1024);
    EXPECT_TRUE(GraphicsQuality::levels()[0].softShadows);
}

TEST(GraphicsQuality, AutoSettlesOnTheBestLevelThatHoldsTheBudget) {
    struct Case {
        const char* device;
        Device frames;
        int settles;  // the level it ends on and spends most of the run at
    };
    // 4 ms + 40 ms of pixels: level 4 is the best under 17.5 ms.
    // A fast GPU: the full picture. A slow one: the floor, its most frames.
    // A 60 Hz display (its frames 16.7 or 33.3 ms): the first under one refresh.
    const Case cases[] = {
        {"software renderer", software(4, 40), 4},
        {"fast", software(2, 6), 0},
        {"slow", software(30, 200), static_cast<int>(GraphicsQuality::levels().size()) - 1},
        {"60 Hz display", refreshed(software(2, 20)), 1},
    };
    for (const Case& c : cases) {
        GraphicsQuality g;
        TimeAt r = drive(g, c.frames, 120);
        EXPECT_EQ(g.level(), c.settles) << c.device;
        EXPECT_GT(r.secondsAt[c.settles], 0.85 * 120) << c.device;
        // Tries of a level higher come further and further apart.
        EXPECT_LE(g.changes(), 12) << c.device;
    }
}

TEST(GraphicsQuality, AutoDecidesWithinTheFirstSecondsOfALevel) {
    GraphicsQuality g;
    TimeAt r = drive(g, software(4, 40), 3);
    EXPECT_EQ(g.level(), 4);
    EXPECT_LT(r.secondsAt[0], 1.0) << "the full picture only while it is measured";
}

TEST(GraphicsQuality, AutoStepsBackUpWhenTheDeviceHasRoomAgain) {
    GraphicsQuality g;
    drive(g, software(4, 40), 10);  // busy
    ASSERT_EQ(g.level(), 4);
    menus(g);
    // A new level on a quiet machine: room for more, found without waiting for tries.
    TimeAt r = drive(g, software(2, 12), 6);
    EXPECT_EQ(g.level(), 0);
    EXPECT_GT(r.secondsAt[0], 2.0);
}

TEST(GraphicsQuality, TheFirstFramesOfAScenePassUnmeasured) {
    GraphicsQuality g;
    // A scene whose first frames load (300 ms each), then run at 5 ms.
    for (int i = 0; i < 2; ++i) g.frameDrawn(0.3, true);
    drive(g, software(1, 4), 5);
    EXPECT_EQ(g.level(), 0);
    EXPECT_EQ(g.changes(), 0);
}

TEST(GraphicsQuality, TheStoredChoiceIsTakenAtTheNextScene) {
    ll::Prefs prefs(":memory:");
    GraphicsQuality g;
    g.usePrefs(&prefs);
    EXPECT_EQ(g.setting(), QualitySetting::Auto);
    g.choose(QualitySetting::High);
    EXPECT_EQ(prefs.getInt(GraphicsQuality::kPrefKey, -1), 1);
    drive(g, software(4, 40), 5);
    EXPECT_EQ(g.level(), 0);
    // Written by someone else (the driver, another screen): the next scene takes it.
    prefs.setInt(GraphicsQuality::kPrefKey, 2);
    g.frameDrawn(0.01, true);
    EXPECT_EQ(g.setting(), QualitySetting::High) << "not in the middle of a scene";
    menus(g);
    g.frameDrawn(0.01, true);
    EXPECT_EQ(g.setting(), QualitySetting::BatterySaver);
    EXPECT_EQ(g.level(), GraphicsQuality::kBatterySaverLevel);
    // Anything else stored reads as Auto, which goes on from its own level.
    prefs.setInt(GraphicsQuality::kPrefKey, 77);
    menus(g);
    g.frameDrawn(0.01, true);
    EXPECT_EQ(g.setting(), QualitySetting::Auto);
    EXPECT_EQ(g.level(), 0);
}
