// What the learner sees while manoeuvring: the chase camera keeps the car and
// what stands round it in view.
#include "level_fixture.h"

#include "platform/core/pose.h"
#include "platform/core/scenes.h"
#include "platform/physics/world.h"

#include <gtest/gtest.h>

#include <cmath>

using ll::Json;
using lltest::AppOptions;
using lltest::openLevel;
using lltest::placeCar;
using lltest::TestApp;

namespace {

ll::Vec3 positionOf(TestApp& app, const std::string& path) {
    const Json p = app.get(path)["position"];
    return {p[0].get<float>(), p[1].get<float>(), p[2].get<float>()};
}

}  // namespace

// Level 6: backed into the gap, the parked car stands right behind. The
// camera rises over it rather than closing in on the rear window.
TEST(Views, ThePlaceBehindAParkedCarIsLookedOverNotClosedIn) {
    TestApp app(AppOptions{.memoryPrefs = true});
    openLevel(app, 5);
    app.click("close");
    placeCar(app, -2.6, 4.2, 0, 0, 0.05);
    app.wait(3);
    const ll::Vec3 car = positionOf(app, "Car");
    const ll::Vec3 cam = positionOf(app, "Main Camera");
    EXPECT_GT((cam - car).length(), 5.0f) << "the camera kept its distance";
    EXPECT_GT(cam.y - car.y, 2.6f) << "risen over the parked car";
    ll::Vec3 look = car + ll::Vec3{0, 0.9f, 0};
    EXPECT_FALSE(app.engine->physics().raycast(look, cam, nullptr,
                                               app.engine->scenes().find("Car")))
        << "nothing stands between the car and the camera";
}

namespace {

// Whether a world point falls inside the camera's picture (55° high, 16:9).
bool inView(TestApp& app, ll::Vec3 p) {
    ll::Object* cam = app.engine->scenes().find("Main Camera");
    ll::Pose pose = ll::worldPose(*cam);
    ll::Vec3 f = ll::rotate(pose.rotation, {0, 0, 1}), r = ll::rotate(pose.rotation, {1, 0, 0}),
             u = ll::rotate(pose.rotation, {0, 1, 0});
    ll::Vec3 d = p - pose.position;
    float z = ll::dot(d, f);
    if (z <= 0.1f) return false;
    const float tanV = std::tan(27.5f * 3.14159265f / 180);
    return std::abs(ll::dot(d, u) / z) < tanV && std::abs(ll::dot(d, r) / z) < tanV * 16 / 9;
}

}  // namespace

// Backing up, the chase camera swings round in front of the car to look
// along the way it goes; forward again, it is behind.
TEST(Views, InReverseTheCameraLooksAlongTheWayTheCarGoes) {
    TestApp app(AppOptions{.memoryPrefs = true});
    openLevel(app, 2);
    app.click("close");
    app.wait(2.5);
    auto behind = [&] {
        ll::Vec3 car = positionOf(app, "Car"), cam = positionOf(app, "Main Camera");
        return cam.z < car.z;  // the car faces +z
    };
    EXPECT_TRUE(behind());
    app.cmd({{"cmd", "setValue"}, {"path", "GearLever/Lever"}, {"value", 1}});
    app.wait(2.5);
    EXPECT_FALSE(behind()) << "in front, looking back";
    EXPECT_TRUE(inView(app, {0, 0, -14.4f})) << "the bay behind the car is in the picture";
}

// The view from above: the button and the V key switch it, it is kept, and
// on the test drive's reverse park the bay and both its neighbours are in the
// picture at every moment.
TEST(Views, TheViewFromAboveShowsTheBayAndItsNeighboursThroughTheWholeReversePark) {
    TestApp app(AppOptions{.memoryPrefs = true});
    openLevel(app, 7);
    app.click("view");
    EXPECT_EQ(app.pref("DriveView"), 1);
    EXPECT_EQ(app.field("ChaseCamera", "view"), "top");
    app.cmd({{"cmd", "key"}, {"key", "V"}});
    EXPECT_EQ(app.pref("DriveView"), 0);
    EXPECT_EQ(app.field("ChaseCamera", "view"), "chase");
    app.cmd({{"cmd", "key"}, {"key", "V"}});
    app.cmd({{"cmd", "call"}, {"script", "Autopilot"}, {"op", "Drive"}});
    int reversing = 0;
    for (int i = 0; i < 60 * 120; ++i) {
        app.step(1);
        if (app.scene() != "GameScene") break;
        if (app.get("Car")["gear"] != "reverse") continue;
        ++reversing;
        for (float x : {-36.25f, -33.25f, -30.25f})
            ASSERT_TRUE(inView(app, {x, 0, 80.75f})) << "bay at " << x << ", frame " << i;
    }
    EXPECT_GT(reversing, 60) << "the park was driven";
}

// "Show me" reverses in the view from above, and leaves the learner's choice alone.
TEST(Views, ShowMeReversesInTheViewFromAbove) {
    TestApp app(AppOptions{.memoryPrefs = true});
    openLevel(app, 2);
    app.click("ShowMe");
    for (int i = 0; i < 60 * 10 && app.get("Car")["gear"] != "reverse"; ++i) app.step(1);
    app.step(2);
    EXPECT_EQ(app.field("ChaseCamera", "view"), "top");
    EXPECT_EQ(app.pref("DriveView"), -999) << "nothing stored";
}
