#include "vehicle/vehicle_fixture.h"

#include <cmath>

namespace lltest {

void DrivingTest::SetUp() {
    AppOptions o;
    o.memoryPrefs = true;
    o.firstScene = "TestGround";
    app = std::make_unique<TestApp>(o);
    ASSERT_EQ(app->scene(), "TestGround");
    frames(2);
}

void DrivingTest::clearYard() {
    for (const char* name : {"Walls", "Cones", "Pole", "StopBox"}) find(name).setActive(false);
    frames(1);
}

void DrivingTest::placeCar(ll::Vec3 at, float yaw) {
    app->cmd({{"cmd", "place"},
              {"path", "Car"},
              {"position", {at.x, at.y, at.z}},
              {"rotation", {0, yaw, 0}},
              {"velocity", {0, 0, 0}}});
    frames(30);  // settle on the springs
}

void DrivingTest::cruise(float target, int n) {
    bool on = false;
    for (int i = 0; i < n; ++i) {
        bool want = std::fabs(kmh()) < target;
        if (want != on)
            gas(want);  // press and release run a frame each
        else
            frames(1);
        on = want;
    }
    if (on) gas(false);
}

float DrivingTest::heading() {
    ll::Vec3 f = ll::rotate(ll::worldPose(car()).rotation, {0, 0, 1});
    return std::atan2(f.x, f.z) * 180.0f / 3.14159265f;
}

}  // namespace lltest
