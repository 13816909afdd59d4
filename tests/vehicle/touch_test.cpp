// Two thumbs on the driving controls: each control follows the finger that
// pressed it, through the driver's pointer commands.
#include "vehicle/vehicle_fixture.h"

#include <cmath>

using lltest::DrivingTest;

namespace {

class TwoThumbs : public DrivingTest {
  protected:
    ll::Json down(int pointer, const std::string& path, ll::Vec2 offset = {}) {
        return app->cmd({{"cmd", "pointerDown"},
                         {"pointer", pointer},
                         {"path", path},
                         {"offset", {offset.x, offset.y}}});
    }
    void move(int pointer, ll::Vec2 at) {
        app->cmd({{"cmd", "pointerMove"}, {"pointer", pointer}, {"at", {at.x, at.y}}});
    }
    void up(int pointer) { app->cmd({{"cmd", "pointerUp"}, {"pointer", pointer}}); }

    ll::SteeringWheel& wheel() {
        return *find("Canvas/Controller Buttons/SteeringWheel").getComponent<ll::SteeringWheel>();
    }
    ll::Pedal& pedal(const char* name) {
        return *find(std::string("Canvas/Controller Buttons/") + name).getComponent<ll::Pedal>();
    }
    // A point on the wheel's rim, `degrees` clockwise from its top.
    ll::Vec2 rim(float degrees) {
        ll::Rect r = ll::layoutRect(wheel().object());
        float a = degrees * 3.14159265f / 180.0f, radius = r.w * 0.4f;
        return {r.center().x + radius * std::sin(a), r.center().y - radius * std::cos(a)};
    }
    // Drags the finger round the rim from `from` to `to` degrees in steps.
    void turn(int pointer, float from, float to) {
        const int steps = 6;
        for (int i = 1; i <= steps; ++i) move(pointer, rim(from + (to - from) * i / steps));
    }
};

}  // namespace

TEST_F(TwoThumbs, GasHeldWhileTheWheelTurnsDrivesAndSteersTheCar) {
    clearYard();
    auto hit = down(1, "Gas");
    EXPECT_EQ(hit["control"], "Canvas/Controller Buttons/Gas");
    ll::Rect wheelRect = ll::layoutRect(wheel().object());
    down(2, "SteeringWheel", rim(0) - wheelRect.center());
    turn(2, 0, 90);  // a quarter turn clockwise: a third of full lock
    EXPECT_TRUE(pedal("Gas").pressing) << "the wheel's finger does not lift the gas";
    EXPECT_NEAR(wheel().value, 90.0f / wheel().maxRotation, 0.02f);
    seconds(1.5);
    EXPECT_GT(kmh(), 5.0f);
    EXPECT_GT(app->get("Car")["steerAngle"].get<double>(), 2.0) << "steering right";
    EXPECT_NEAR(wheel().value, 90.0f / wheel().maxRotation, 0.02f) << "a held wheel stays put";

    // The gas thumb moving about does not turn the wheel; lifting it leaves the wheel held.
    ll::Rect gasRect = ll::layoutRect(find("Canvas/Controller Buttons/Gas"));
    move(1, {gasRect.center().x + 20, gasRect.center().y - 30});
    up(1);
    EXPECT_FALSE(pedal("Gas").pressing);
    EXPECT_NEAR(wheel().value, 90.0f / wheel().maxRotation, 0.02f);

    // The wheel follows its own finger back past the top to the left.
    turn(2, 90, -45);
    EXPECT_NEAR(wheel().value, -45.0f / wheel().maxRotation, 0.02f);
    up(2);
    seconds(1);
    EXPECT_FLOAT_EQ(wheel().value, 0.0f) << "let go, the wheel springs back";
}

TEST_F(TwoThumbs, BrakeAndGearLeverMoveWhileTheWheelIsHeld) {
    ll::Rect wheelRect = ll::layoutRect(wheel().object());
    down(1, "SteeringWheel", rim(0) - wheelRect.center());
    turn(1, 0, -60);
    const float held = wheel().value;
    EXPECT_NEAR(held, -60.0f / wheel().maxRotation, 0.02f);

    down(2, "Brake");
    EXPECT_TRUE(pedal("Brake").pressing);
    up(2);
    EXPECT_FALSE(pedal("Brake").pressing);

    // The gear lever's lower end with a third finger: reverse, the wheel unmoved.
    ll::Json lever = app->get("GearLever/Lever")["rect"];  // [x, y, w, h]
    float leverX = lever[0].get<float>() + lever[2].get<float>() / 2;
    float leverBottom = lever[1].get<float>() + lever[3].get<float>() - 4;
    app->cmd({{"cmd", "pointerDown"}, {"pointer", 3}, {"at", {leverX, leverBottom}}});
    up(3);
    EXPECT_EQ(app->get("Car")["gear"], "reverse");
    EXPECT_FLOAT_EQ(wheel().value, held);

    // A second finger landing on the held wheel takes nothing from the first.
    down(2, "SteeringWheel", rim(90) - wheelRect.center());
    move(2, rim(180));
    EXPECT_FLOAT_EQ(wheel().value, held);
    up(2);
    EXPECT_FLOAT_EQ(wheel().value, held) << "still held by the first finger";
    turn(1, -60, 0);
    EXPECT_NEAR(wheel().value, 0.0f, 0.02f);
    up(1);
}

TEST_F(TwoThumbs, TwoFingersGoingDownInOneFrameBothPress) {
    app->cmd({{"cmd", "pointerDown"}, {"pointer", 1}, {"path", "Gas"}, {"frames", 0}});
    app->cmd({{"cmd", "pointerDown"}, {"pointer", 2}, {"path", "Brake"}, {"frames", 0}});
    EXPECT_FALSE(pedal("Gas").pressing) << "queued, not yet run";
    frames(1);
    EXPECT_TRUE(pedal("Gas").pressing);
    EXPECT_TRUE(pedal("Brake").pressing);
    app->cmd({{"cmd", "pointerUp"}, {"pointer", 1}, {"frames", 0}});
    app->cmd({{"cmd", "pointerUp"}, {"pointer", 2}});
    EXPECT_FALSE(pedal("Gas").pressing);
    EXPECT_FALSE(pedal("Brake").pressing);
}

TEST_F(TwoThumbs, PointerCommandsRefuseWhatNoFingerCanDo) {
    struct Case {
        ll::Json cmd;
        const char* error;
    };
    const Case cases[] = {
        {{{"cmd", "pointerUp"}, {"pointer", 4}}, "pointer 4 is not down"},
        {{{"cmd", "pointerMove"}, {"pointer", 4}, {"at", {1, 2}}}, "pointer 4 is not down"},
        {{{"cmd", "pointerDown"}, {"pointer", 99}, {"path", "Gas"}}, "\"pointer\" must be"},
        {{{"cmd", "pointerDown"}, {"pointer", 1}}, "\"at\""},
        {{{"cmd", "pointerDown"}, {"pointer", 1}, {"at", {1}}}, "\"at\" must be [x, y]"},
        {{{"cmd", "pointerDown"}, {"pointer", 1}, {"at", {1, 2}}, {"path", "Gas"}}, "not both"},
        {{{"cmd", "pointerDown"}, {"pointer", 1}, {"path", "NoSuchThing"}}, "no object matches"},
        {{{"cmd", "pointerDown"}, {"pointer", 1}, {"path", "Gas"}, {"offset", "up"}},
         "\"offset\" must be"},
    };
    for (const Case& c : cases) {
        ll::Json a = app->tryCmd(c.cmd);
        EXPECT_FALSE(a.value("ok", true)) << c.cmd.dump();
        EXPECT_NE(a.value("error", "").find(c.error), std::string::npos)
            << c.cmd.dump() << " -> " << a.dump();
    }
    down(1, "Gas");
    ll::Json twice = app->tryCmd({{"cmd", "pointerDown"}, {"pointer", 1}, {"path", "Gas"}});
    EXPECT_EQ(twice.value("error", ""), "pointer 1 is already down");
    // The mouse moves while up (a hover), and the old commands still hold pointer 0.
    EXPECT_TRUE(app->tryCmd({{"cmd", "pointerMove"}, {"at", {5, 5}}}).value("ok", false));
    app->cmd({{"cmd", "press"}, {"path", "Brake"}});
    EXPECT_TRUE(pedal("Brake").pressing);
    EXPECT_TRUE(pedal("Gas").pressing);
    app->cmd({{"cmd", "pointerUp"}, {"pointer", 0}});
    EXPECT_FALSE(pedal("Brake").pressing);
    up(1);
}
