// The level's head-up display: the steering side chosen on the settings
// panel puts the wheel on that side and the pedals and gear lever on the
// other, and on either side nothing of the display covers anything else.
#include "level_fixture.h"

#include "driving/SteeringSide.h"

#include <gtest/gtest.h>

#include <array>

using ll::Json;
using lltest::AppOptions;
using lltest::openLevel;
using lltest::TestApp;

namespace {

struct Box {
    float x, y, w, h;
    float cx() const { return x + w / 2; }
    bool overlaps(const Box& o) const {
        return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
};

Box rectOf(TestApp& app, const std::string& path) {
    Json r = app.get(path)["rect"];
    return {r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()};
}

// Sets the switch on the settings panel as a user does, then opens level 1.
void openWithSteering(TestApp& app, bool wheelLeft) {
    app.goHome();
    app.click("Settings");
    if (app.get("SteeringSwitch/Left")["activeSelf"].get<bool>() != wheelLeft)
        app.click("SteeringSwitch");
    ASSERT_EQ(app.pref("SteeringCheckLR", 0), wheelLeft ? 1 : 0);
    app.back();
    openLevel(app, 0, -1);
}

}  // namespace

class SteeringSideTest : public ::testing::TestWithParam<bool> {};

TEST_P(SteeringSideTest, TheWheelGoesOnTheChosenSideAndThePedalsAndLeverOnTheOther) {
    const bool wheelLeft = GetParam();
    TestApp app(AppOptions{.memoryPrefs = true});
    app.cmd({{"cmd", "setPref"}, {"key", "LevelCompleted"}, {"value", 9}});
    openWithSteering(app, wheelLeft);
    EXPECT_EQ(app.field("SteeringSide", "side"), wheelLeft ? "left" : "right");
    app.click("close");
    const float middle = 640;
    Box wheel = rectOf(app, "Controller Buttons/SteeringWheel");
    EXPECT_EQ(wheel.cx() < middle, wheelLeft);
    for (const char* other : {"Brake", "Gas", "GearLever"})
        EXPECT_EQ(rectOf(app, std::string("Controller Buttons/") + other).cx() < middle, !wheelLeft)
            << other;
    // Still at the screen's edge, and the gas pedal outermost.
    EXPECT_NEAR(wheelLeft ? wheel.x : 1280 - (wheel.x + wheel.w), 36, 0.5f);
    Box gas = rectOf(app, "Controller Buttons/Gas"), lever = rectOf(app, "GearLever");
    EXPECT_GT(std::abs(gas.cx() - middle), std::abs(lever.cx() - middle));

    // The controls answer where they are drawn: a press on the gas pedal's
    // place is a press of the gas pedal.
    app.cmd({{"cmd", "press"}, {"path", "Gas"}});
    app.wait(1.0);
    EXPECT_GT(app.get("Car")["speedKmh"].get<double>(), 2);
    app.cmd({{"cmd", "release"}, {"path", "Gas"}});
}

TEST_P(SteeringSideTest, NothingOfTheDisplayCoversAnythingElse) {
    TestApp app(AppOptions{.memoryPrefs = true});
    app.cmd({{"cmd", "setPref"}, {"key", "LevelCompleted"}, {"value", 9}});
    openWithSteering(app, GetParam());
    app.click("close");
    const std::array<const char*, 11> parts{
        "Canvas/Timer",
        "Canvas/pause",
        "Canvas/counttext",
        "Canvas/demo",
        "Controller Buttons/SteeringWheel",
        "Controller Buttons/Brake",
        "Controller Buttons/Gas",
        "Controller Buttons/GearLever",
        "Controller Buttons/Speed",
        "Controller Buttons/Gear",
        "Controller Buttons/Keys",
    };
    std::vector<Box> boxes;
    for (const char* p : parts) boxes.push_back(rectOf(app, p));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Box& b = boxes[i];
        EXPECT_TRUE(b.x >= 0 && b.y >= 0 && b.x + b.w <= 1280 && b.y + b.h <= 720)
            << parts[i] << " is on the screen";
        for (std::size_t j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(b.overlaps(boxes[j])) << parts[i] << " and " << parts[j];
    }
    // The pedals' and lever's own labels stand above them, inside the screen.
    for (const char* label : {"Brake/Label", "Gas/Label", "GearLever/Title"}) {
        Box l = rectOf(app, label);
        EXPECT_GE(l.x, 0) << label;
        EXPECT_LE(l.x + l.w, 1280) << label;
    }
}

INSTANTIATE_TEST_SUITE_P(Sides, SteeringSideTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "WheelLeft" : "WheelRight";
                         });
