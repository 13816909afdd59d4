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

// Pedals have travel: a pointer high on the pedal presses it part way and a
// drag down floors it; a held key ramps it down and it eases back up; a
// trigger counts as it stands.
TEST_F(DrivingTest, PedalsGoDownPartWayAsThePointerKeyOrTriggerAsks) {
    ll::Object& gasObj = find("Canvas/Controller Buttons/Gas");
    ll::Pedal& gasPedal = pedal(gasObj);
    ll::Input& in = app->engine->input();
    ll::Rect r = ll::layoutRect(gasObj);
    in.queuePointer({r.center().x, r.y + r.h * 0.2f}, true);
    frames(1);
    EXPECT_NEAR(gasPedal.travel, 0.4f, 0.02f);
    EXPECT_NEAR(gasPedal.input, 800.0f, 40.0f);
    in.queuePointerMove({r.center().x, r.y + r.h * 0.8f});
    frames(1);
    EXPECT_EQ(gasPedal.input, 2000.0f) << "the lower half floors it";
    in.queuePointer({r.center().x, r.y + r.h * 0.8f}, false);
    frames(1);
    EXPECT_EQ(gasPedal.input, 0.0f);

    in.queueKey("W", true);
    frames(16);  // a quarter of a second of 0.5 s
    EXPECT_NEAR(gasPedal.travel, 0.5f, 0.05f);
    frames(30);
    EXPECT_EQ(gasPedal.travel, 1.0f);
    in.queueKey("W", false);
    frames(8);
    EXPECT_GT(gasPedal.travel, 0.3f) << "eases off, not all at once";
    EXPECT_LT(gasPedal.travel, 0.7f);
    frames(10);
    EXPECT_EQ(gasPedal.travel, 0.0f);

    in.queueAxis("GamepadRightTrigger", 0.35f);
    frames(2);
    EXPECT_NEAR(gasPedal.input, 700.0f, 1.0f) << "as the trigger stands, no threshold";
    in.queueAxis("GamepadRightTrigger", 0);
    frames(2);
    EXPECT_FALSE(gasPedal.pressing);
}

// With the wheel set to stay where it is left, a key turn holds.
TEST_F(DrivingTest, AWheelSetToStayKeepsItsTurnAfterTheKeyIsLetGo) {
    auto& wheel =
        *find("Canvas/Controller Buttons/SteeringWheel").getComponent<ll::SteeringWheel>();
    wheel.returnsToCentre = false;
    ll::Input& in = app->engine->input();
    in.queueKey("A", true);
    frames(11);
    in.queueKey("A", false);
    frames(60);
    EXPECT_NEAR(wheel.value, -10.0f / 60 * wheel.keySpeed, 0.05f);
    in.queueAxis("JoystickWheel", 0.123f);
    frames(2);
    EXPECT_FLOAT_EQ(wheel.value, 0.123f) << "a USB wheel's own reading, no dead band";
}

TEST_F(DrivingTest, IndicatorsOneAtATimeTheBeltAndTheHandBrakeFromKeysAndTheController) {
    auto toggle = [&](const char* path) -> ll::Toggle& {
        return *find(std::string("Canvas/Controller Buttons/") + path).getComponent<ll::Toggle>();
    };
    ll::Toggle& left = toggle("Indicators/IndicatorLeft");
    ll::Toggle& right = toggle("Indicators/IndicatorRight");
    app->cmd({{"cmd", "key"}, {"key", "Q"}});
    EXPECT_TRUE(left.isOn);
    app->cmd({{"cmd", "key"}, {"key", "GamepadRightShoulder"}});
    EXPECT_FALSE(left.isOn) << "the other one goes off";
    EXPECT_TRUE(right.isOn);
    // It blinks: its lit face comes and goes.
    int lit = 0;
    for (int i = 0; i < 48; ++i) {
        frames(1);
        lit += find("Canvas/Controller Buttons/Indicators/IndicatorRight/On").activeSelf();
    }
    EXPECT_GT(lit, 10);
    EXPECT_LT(lit, 38);
    app->cmd({{"cmd", "key"}, {"key", "E"}});
    EXPECT_FALSE(right.isOn);
    EXPECT_FALSE(find("Canvas/Controller Buttons/Indicators/IndicatorRight/On").activeSelf());
    app->cmd({{"cmd", "key"}, {"key", "B"}});
    EXPECT_TRUE(toggle("Cabin/SeatBelt").isOn);
    app->cmd({{"cmd", "key"}, {"key", "GamepadX"}});
    EXPECT_TRUE(toggle("Cabin/HandBrake").isOn);
    app->click("Cabin/HandBrake");
    EXPECT_FALSE(toggle("Cabin/HandBrake").isOn) << "a press on the screen works it too";
}

// The car's own lamps blink with the switch on the screen: the same side,
// the same moments, lit at once when put on, both sides as hazard lights.
TEST_F(DrivingTest, TheCarsIndicatorLampsBlinkWithTheSwitchesLamp) {
    auto lamp = [&](const char* name) {
        return find(std::string("Car/Lamps/") + name).activeSelf();
    };
    auto face = [&](const char* side) {
        return find(std::string("Canvas/Controller Buttons/Indicators/Indicator") + side + "/On")
            .activeSelf();
    };
    auto& right =
        *find("Canvas/Controller Buttons/Indicators/IndicatorRight").getComponent<ll::Toggle>();
    frames(30);
    for (const char* l : {"FrontLeft", "RearLeft", "FrontRight", "RearRight"})
        EXPECT_FALSE(lamp(l)) << l << " is dark while no indicator is on";

    app->cmd({{"cmd", "key"}, {"key", "Q"}});
    EXPECT_TRUE(lamp("FrontLeft") && lamp("RearLeft")) << "lit in the frame it is put on";
    int litFrames = 0, changes = 0;
    bool was = true;
    for (int i = 0; i < 96; ++i) {  // two periods of 0.8 s
        frames(1);
        const bool lit = lamp("FrontLeft");
        EXPECT_EQ(lit, face("Left")) << "frame " << i;
        EXPECT_EQ(lamp("RearLeft"), lit);
        EXPECT_FALSE(lamp("FrontRight") || lamp("RearRight")) << "frame " << i;
        litFrames += lit;
        changes += lit != was;
        was = lit;
    }
    EXPECT_NEAR(litFrames, 48, 2) << "lit half the time";
    EXPECT_EQ(changes, 4) << "off and on twice in two periods";

    // Both switches on (hazard lights): all four lamps blink together.
    right.setIsOn(true);
    for (int i = 0; i < 60; ++i) {
        frames(1);
        const bool lit = lamp("FrontLeft");
        EXPECT_EQ(lit, face("Right"));
        EXPECT_TRUE(lamp("RearLeft") == lit && lamp("FrontRight") == lit &&
                    lamp("RearRight") == lit)
            << "frame " << i;
    }

    app->cmd({{"cmd", "key"}, {"key", "Q"}});
    app->cmd({{"cmd", "key"}, {"key", "E"}});
    for (int i = 0; i < 30; ++i) {
        frames(1);
        for (const char* l : {"FrontLeft", "RearLeft", "FrontRight", "RearRight"})
            EXPECT_FALSE(lamp(l)) << l << " stays dark once the indicators are off";
    }
}
