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
