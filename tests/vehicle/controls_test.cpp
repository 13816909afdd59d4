// The driving controls: pedals, the steering wheel and the gear lever, from
// the pointer, the keyboard and a game controller.
#include "vehicle/vehicle_fixture.h"

#include "platform/vehicle/gear.h"

using lltest::DrivingTest;

namespace {
ll::Pedal& pedal(ll::Object& o) {
    return *o.getComponent<ll::Pedal>();
}
}  // namespace

TEST_F(DrivingTest, APressedGasPedalOutputsTwoThousandUntilBlocked) {
    ll::Pedal& gasPedal = pedal(find("Canvas/Controller Buttons/Gas"));
    EXPECT_EQ(gasPedal.input, 0.0f);
    auto hit = app->cmd({{"cmd", "press"}, {"path", "Gas"}});
    EXPECT_EQ(hit["control"], "Canvas/Controller Buttons/Gas");
    frames(1);
    EXPECT_TRUE(gasPedal.pressing);
    EXPECT_EQ(gasPedal.input, 2000.0f);
    gasPedal.t = true;  // a hazard or the finish blocks it
    frames(1);
    EXPECT_TRUE(gasPedal.pressing);
    EXPECT_EQ(gasPedal.input, 0.0f);
    gasPedal.t = false;
    frames(1);
    EXPECT_EQ(gasPedal.input, 2000.0f);
    // Disabled while held: no longer pressing, no output.
    gasPedal.setEnabled(false);
    frames(1);
    EXPECT_FALSE(gasPedal.pressing);
    EXPECT_EQ(gasPedal.input, 0.0f);
    gasPedal.setEnabled(true);
    app->cmd({{"cmd", "release"}, {"path", "Gas"}});
    EXPECT_FALSE(gasPedal.pressing);
    gasPedal.setPressed(true);
    frames(1);
    EXPECT_EQ(gasPedal.input, 2000.0f);
    gasPedal.release();
    frames(1);
    EXPECT_EQ(gasPedal.input, 0.0f);
}

TEST_F(DrivingTest, KeysMoveTheSameControlsAUserSees) {
    ll::Input& in = app->engine->input();
    ll::Pedal& gasPedal = pedal(find("Canvas/Controller Buttons/Gas"));
    ll::Pedal& brakePedal = pedal(find("Canvas/Controller Buttons/Brake"));
    auto& wheel =
        *find("Canvas/Controller Buttons/SteeringWheel").getComponent<ll::SteeringWheel>();
    auto& gasLook = *find("Canvas/Controller Buttons/Gas").getComponent<ll::Image>();
    ll::Color idle = gasLook.color;

    in.queueKey("W", true);
    frames(2);
    EXPECT_TRUE(gasPedal.pressing);
    EXPECT_NE(gasLook.color, idle) << "the pedal shows it is held";
    in.queueKey("W", false);
    in.queueKey("Space", true);
    frames(2);
    EXPECT_FALSE(gasPedal.pressing);
    EXPECT_EQ(gasLook.color, idle);
    EXPECT_TRUE(brakePedal.pressing);
    in.queueKey("Space", false);
    frames(2);
    EXPECT_FALSE(brakePedal.pressing);

    // Half a second on D turns the wheel to full right lock; let go, it comes back.
    in.queueKey("D", true);
    frames(31);
    EXPECT_FLOAT_EQ(wheel.value, 1.0f);
    EXPECT_FLOAT_EQ(wheel.object().transform().rotation.z, wheel.maxRotation);
    in.queueKey("D", false);
    frames(30);
    EXPECT_FLOAT_EQ(wheel.value, 0.0f);
    in.queueKey("LeftArrow", true);
    frames(11);
    EXPECT_LT(wheel.value, -0.25f);
    in.queueKey("LeftArrow", false);
    frames(1);

    app->cmd({{"cmd", "key"}, {"key", "R"}});
    EXPECT_EQ(app->get("GearLever/Lever")["value"], 1.0);
    EXPECT_EQ(app->get("Car")["gear"], "reverse");
    EXPECT_EQ(find("Canvas/Controller Buttons/Gear").getComponent<ll::Text>()->text, "R");
    app->cmd({{"cmd", "key"}, {"key", "N"}});
    EXPECT_EQ(app->get("Car")["gear"], "neutral");
    app->cmd({{"cmd", "key"}, {"key", "F"}});
    EXPECT_EQ(app->get("Car")["gear"], "forward");
}

TEST_F(DrivingTest, AGameControllerDrivesThroughTheSameControls) {
    ll::Input& in = app->engine->input();
    ll::Pedal& gasPedal = pedal(find("Canvas/Controller Buttons/Gas"));
    auto& wheel =
        *find("Canvas/Controller Buttons/SteeringWheel").getComponent<ll::SteeringWheel>();
    in.queueAxis("GamepadRightTrigger", 0.8f);
    in.queueAxis("GamepadLeftX", -0.575f);
    frames(2);
    EXPECT_TRUE(gasPedal.pressing);
    EXPECT_NEAR(wheel.value, -0.5f, 1e-3f);
    in.queueAxis("GamepadRightTrigger", 0);
    in.queueAxis("GamepadLeftX", 0);
    in.queueKey("GamepadDPadDown", true);
    frames(2);
    EXPECT_FALSE(gasPedal.pressing);
    EXPECT_EQ(app->get("Car")["gear"], "reverse");
    frames(30);
    EXPECT_FLOAT_EQ(wheel.value, 0.0f);
}

TEST_F(DrivingTest, TheSteeringWheelTurnsWithADragAndTheDriversSetValue) {
    auto& wheel =
        *find("Canvas/Controller Buttons/SteeringWheel").getComponent<ll::SteeringWheel>();
    ll::Rect r = ll::layoutRect(wheel.object());
    ll::Input& in = app->engine->input();
    // Grab the rim at the top and drag it a quarter turn clockwise.
    in.queuePointer({r.center().x, r.y + 10}, true);
    frames(1);
    in.queuePointerMove({r.x + r.w - 10, r.center().y});
    frames(1);
    EXPECT_NEAR(wheel.value, 90.0f / wheel.maxRotation, 0.02f);
    in.queuePointer({r.x + r.w - 10, r.center().y}, false);
    frames(60);
    EXPECT_FLOAT_EQ(wheel.value, 0.0f);
    // The driver's setValue holds the wheel where it puts it.
    steer(-0.75f);
    frames(60);
    EXPECT_FLOAT_EQ(wheel.value, -0.75f);
    EXPECT_FALSE(app->tryCmd({{"cmd", "setValue"}, {"path", "SteeringWheel"}, {"value", "left"}})
                     .value("ok", true));
}

struct LeverCase {
    float value;
    const char* gear;
};

class GearLever : public DrivingTest, public ::testing::WithParamInterface<LeverCase> {};

TEST_P(GearLever, TheGearIsTheValueTimesTwoRounded) {
    const LeverCase& c = GetParam();
    EXPECT_EQ(ll::gearName(ll::gearFromLever(c.value)), c.gear);
    lever(c.value);
    frames(2);
    EXPECT_EQ(app->get("Car")["gear"], c.gear);
    EXPECT_EQ(app->field("CarController", "gear"), c.gear);
}

INSTANTIATE_TEST_SUITE_P(Vehicle, GearLever,
                         ::testing::Values(LeverCase{0, "forward"}, LeverCase{0.4f, "neutral"},
                                           LeverCase{0.5f, "neutral"}, LeverCase{0.6f, "neutral"},
                                           LeverCase{1, "reverse"}, LeverCase{0.25f, "forward"},
                                           LeverCase{0.75f, "reverse"}));

TEST_F(DrivingTest, ControllerButtonsHoldTheGearLeverAtChildTwoOfChildSix) {
    ll::Object& buttons = find("Canvas/Controller Buttons");
    ASSERT_GE(buttons.childCount(), 7u);
    ll::Object* lever = buttons.child(6)->child(2);
    ASSERT_NE(lever, nullptr);
    auto* bar = lever->getComponent<ll::Scrollbar>();
    ASSERT_NE(bar, nullptr);
    // A press on the lever's lower end puts it in reverse, exactly 1.
    ll::Rect r = ll::layoutRect(*lever);
    app->engine->input().queuePointer({r.center().x, r.y + r.h - 4}, true);
    frames(1);
    app->engine->input().queuePointer({r.center().x, r.y + r.h - 4}, false);
    frames(1);
    EXPECT_EQ(bar->value, 1.0f);
    EXPECT_EQ(app->get("Car")["gear"], "reverse");
}
