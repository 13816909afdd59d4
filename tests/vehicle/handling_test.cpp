// The handling figures the README names, measured as a driver would: top
// speed, turning circle, stopping distance from 20 km/h, creeping,
// reversing straight and the lock narrowing with speed.
#include "vehicle/vehicle_fixture.h"

#include <algorithm>
#include <cmath>
#include <vector>

using lltest::DrivingTest;

namespace {
float flatDistance(ll::Vec3 a, ll::Vec3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}
}  // namespace

TEST_F(DrivingTest, TopSpeedIsFortyForwardAndTwelveInReverse) {
    clearYard();
    placeCar({-60, 0, -60}, 45);
    gas(true);
    seconds(14);
    EXPECT_NEAR(kmh(), 40, 1.0);
    gas(false);
    placeCar({50, 0, 50}, 45);
    lever(1);
    gas(true);
    seconds(6);
    EXPECT_NEAR(kmh(), -12, 0.8);
    gas(false);
}

TEST_F(DrivingTest, AFullBrakeFromTwentyStopsInAboutTwoAndAHalfMetres) {
    clearYard();
    placeCar({0, 0, -60});
    gas(true);
    while (kmh() < 20) frames(1);
    app->cmd({{"cmd", "release"}, {"path", "Gas"}});
    float from = kmh();
    ll::Vec3 start = carAt();
    brake(true);
    for (int i = 0; i < 300 && body().speed() > 0.05f; ++i) frames(1);
    float distance = flatDistance(carAt(), start);
    // Two frames (one press, one release) pass at about 20 km/h before the brake bites.
    float rolled = from / 3.6f * 2.0f / 60.0f;
    EXPECT_NEAR(distance - rolled, 2.3f, 0.3f) << "from " << from << " km/h";
    // Held on the brake it stays put, then rolls nowhere once let go.
    ll::Vec3 stopped = carAt();
    seconds(2);
    brake(false);
    seconds(2);
    EXPECT_LT(flatDistance(carAt(), stopped), 0.02f);
    EXPECT_LT(body().speed(), 0.05f);
}

TEST_F(DrivingTest, TheTurningCircleIsUnderTenMetres) {
    clearYard();
    placeCar({0, 0, -5});
    steer(1);
    cruise(8, 120);  // into the circle
    std::vector<ll::Vec3> path;
    // Full lock at 8 km/h: the outer front wheel (the left one in a right turn).
    bool on = false;
    for (int i = 0; i < 600; ++i) {
        bool want = kmh() < 8;
        if (want != on)
            gas(want);
        else
            frames(1);
        on = want;
        path.push_back(ll::toWorld(find("Car/WheelFL"), {0, 0, 0}));
    }
    float diameter = 0;
    for (auto& a : path)
        for (auto& b : path) diameter = std::max(diameter, flatDistance(a, b));
    EXPECT_NEAR(diameter, 9.7f, 0.3f);
    EXPECT_NEAR(controller().steerAngle(), 35, 0.5f);
}

TEST_F(DrivingTest, TheLockNarrowsWithSpeed) {
    clearYard();
    placeCar({-60, 0, -60}, 45);
    steer(1);
    frames(2);
    EXPECT_NEAR(controller().steerAngle(), 35, 0.01f);
    steer(-0.5f);
    frames(2);
    EXPECT_NEAR(controller().steerAngle(), -17.5f, 0.01f);
    steer(0);
    gas(true);
    while (kmh() < 38) frames(1);
    steer(1);
    frames(1);
    float a = controller().steerAngle();
    EXPECT_GT(a, 12);
    EXPECT_LT(a, 18);
    gas(false);
}

TEST_F(DrivingTest, ATapOfGasCreepsAtWalkingPaceAndTheCarRollsToAStop) {
    clearYard();
    placeCar({0, 0, 0});
    ll::Vec3 start = carAt();
    gas(true);
    frames(13);  // a quarter of a second, with the press's own frame
    gas(false);
    float peak = 0;
    for (int i = 0; i < 600; ++i) {
        peak = std::max(peak, std::fabs(kmh()));
        frames(1);
    }
    EXPECT_GT(peak, 1.0f);
    EXPECT_LT(peak, 6.0f);
    float moved = flatDistance(carAt(), start);
    EXPECT_GT(moved, 0.1f);
    EXPECT_LT(moved, 3.0f);
    EXPECT_LT(body().speed(), 0.05f);
}

TEST_F(DrivingTest, ReversingWithTheWheelStraightKeepsALine) {
    clearYard();
    placeCar({3, 0, 10});
    lever(1);
    gas(true);
    seconds(5);
    gas(false);
    brake(true);
    seconds(1);
    ll::Vec3 at = carAt();
    EXPECT_LT(at.z, 10 - 8) << "backed up at least 8 m";
    EXPECT_NEAR(at.x, 3, 0.05f);
    EXPECT_NEAR(heading(), 0, 0.5f);
}

TEST(Driving, TheSameDriveEndsInTheSameStateEveryTime) {
    auto drive = [] {
        lltest::AppOptions o;
        o.memoryPrefs = true;
        o.firstScene = "TestGround";
        lltest::TestApp app(o);
        app.cmd({{"cmd", "press"}, {"path", "Gas"}});
        app.cmd({{"cmd", "setValue"}, {"path", "SteeringWheel"}, {"value", 0.6}});
        app.wait(4);
        app.cmd({{"cmd", "setValue"}, {"path", "SteeringWheel"}, {"value", -0.3}});
        app.wait(2);
        app.cmd({{"cmd", "release"}, {"path", "Gas"}});
        app.cmd({{"cmd", "press"}, {"path", "Brake"}});
        app.wait(2);
        return std::pair{app.engine->physics().stateHash(), app.get("Car")["position"].dump()};
    };
    auto first = drive();
    auto second = drive();
    EXPECT_EQ(first.first, second.first);
    EXPECT_EQ(first.second, second.second);
}

TEST_F(DrivingTest, TheHandBrakeHoldsTheCarAgainstTheGas) {
    clearYard();
    placeCar({0, 0, -20}, 0);
    app->cmd({{"cmd", "key"}, {"key", "H"}});
    ll::Vec3 at = carAt();
    gas(true);
    seconds(2);
    EXPECT_LT((carAt() - at).length(), 0.3f);
    app->cmd({{"cmd", "key"}, {"key", "H"}});
    seconds(1);
    EXPECT_GT(kmh(), 5.0f) << "let off, it pulls away";
    gas(false);
}

// The manual gearbox: a clutch let up in a moment at rest stalls the
// engine; floored, it starts again; let up gently it moves off in first and
// creeps at idle without gas; braking to a stop in gear stalls it again.
TEST_F(DrivingTest, TheManualGearboxStallsOnAClutchLetUpTooFastAndMovesOffOnAGentleOne) {
    clearYard();
    placeCar({0, 0, -20}, 0);
    auto& controls = *find("Canvas/Controller Buttons").getComponent<ll::DrivingControls>();
    controls.setManual(true);
    frames(1);
    EXPECT_TRUE(find("Canvas/Controller Buttons/Clutch").activeInHierarchy());
    EXPECT_EQ(app->field("CarController", "gearLabel"), "N") << "started in neutral";
    ll::Pedal& clutch = *find("Canvas/Controller Buttons/Clutch").getComponent<ll::Pedal>();
    seconds(1);
    EXPECT_TRUE(controller().engineRunning()) << "idling in neutral";
    EXPECT_EQ(controller().stalls(), 0);

    clutch.setTravel(1);
    frames(5);
    app->cmd({{"cmd", "key"}, {"key", "1"}});
    EXPECT_EQ(app->get("GearLever/Lever")["value"], 0.0) << "first";
    EXPECT_EQ(app->field("CarController", "gearLabel"), "1");
    ASSERT_TRUE(controller().engineRunning());
    const int before = controller().stalls();
    clutch.setTravel(0);  // dropped
    seconds(0.5);
    EXPECT_FALSE(controller().engineRunning());
    EXPECT_EQ(controller().stalls(), before + 1);
    EXPECT_LT(std::fabs(kmh()), 1.0f);

    clutch.setTravel(1);
    frames(5);
    EXPECT_TRUE(controller().engineRunning()) << "the clutch floored starts it";
    for (int i = 0; i <= 90; ++i) {  // up over a second and a half
        clutch.setTravel(1 - i / 90.0f);
        frames(1);
    }
    seconds(3);
    EXPECT_TRUE(controller().engineRunning());
    EXPECT_NEAR(kmh(), controller().firstIdle, 1.5f) << "creeps at idle in first";

    app->cmd({{"cmd", "key"}, {"key", "Alpha2"}});  // the 2 key as the window names it
    gas(true);
    seconds(4);
    gas(false);
    EXPECT_GT(kmh(), controller().firstTop) << "second goes further than first";
    EXPECT_EQ(app->field("CarController", "gearLabel"), "2");
    brake(true);
    seconds(3);
    EXPECT_FALSE(controller().engineRunning()) << "stopped in gear without the clutch";
    EXPECT_EQ(controller().stalls(), before + 2);
    brake(false);
}
