// The chase camera, its framing rule, the wheels' looks, and the test
// ground's stop box from the driver's seat.
#include "vehicle/vehicle_fixture.h"

#include "platform/core/reflect.h"
#include "platform/render/mesh.h"

#include <cmath>

using lltest::DrivingTest;

TEST_F(DrivingTest, TheCameraFollowsBehindAndAboveTheCar) {
    clearYard();
    placeCar({0, 0, -30}, 90);  // heading along +x
    gas(true);
    seconds(3);
    gas(false);
    brake(true);
    seconds(3);  // stopped: the camera settles behind the car
    ll::Vec3 car = carAt();
    ll::Vec3 cam = find("Main Camera").transform().position;
    auto& s = *find("Car").getComponent<ll::CameraSettings>();
    EXPECT_NEAR(car.x - cam.x, s.distance, 0.3f) << "behind, along the heading";
    EXPECT_NEAR(cam.z, car.z, 0.3f);
    EXPECT_NEAR(cam.y - car.y, s.height, 0.1f);
    ll::Vec3 looking = ll::rotate(ll::worldPose(find("Main Camera")).rotation, {0, 0, 1});
    EXPECT_GT(looking.x, 0.9f) << "looking at the car";
    EXPECT_LT(looking.y, 0) << "down on it";
}

TEST_F(DrivingTest, TheCameraStaysOnTheCarsSideOfAWall) {
    // Facing away from the north wall 2 m from it: the camera's place
    // (6 m behind) lies beyond the wall, made 4 m high; its inner face is at z = 22.
    ll::Object& wall = find("Walls/North");
    wall.transform().position.y = 2;
    wall.transform().scale.y = 4;
    placeCar({0, 0, 19.5f}, 180);
    frames(120);
    ll::Vec3 cam = find("Main Camera").transform().position;
    EXPECT_LT(cam.z, 22.0f - 0.25f);
    EXPECT_GT(cam.z, 19.5f);
}

TEST_F(DrivingTest, AutomaticFramingMeasuresTheCarAsItStandsUnturned) {
    auto& settings = *find("Car").getComponent<ll::CameraSettings>();
    ll::Object& carObj = car();
    // Hide the car's own meshes and measure a stand-in 4 m long and 1.2 m wide, turned 45°.
    for (const char* part : {"Body", "WheelFL", "WheelFR", "WheelRL", "WheelRR"})
        find(std::string("Car/") + part).setActive(false);
    auto shell = carObj.addChild("Shell");
    shell->transform().scale = {1.2f, 1.0f, 4.0f};
    shell->addComponent(ll::Registry::instance().find("MeshRenderer")->make());
    carObj.transform().rotation = {0, 45, 0};
    settings.applyAutoFraming();
    EXPECT_NEAR(settings.distance, 3.0f, 1e-4f);  // half-size 2.0
    EXPECT_NEAR(settings.height, 1.3f, 1e-4f);
    EXPECT_EQ(carObj.transform().rotation, (ll::Vec3{0, 45, 0}));
    shell->transform().scale = {1.0f, 1.0f, 2.4f};  // half-size 1.2: height 0.78 is raised to 1.0
    settings.applyAutoFraming();
    EXPECT_NEAR(settings.distance, 1.8f, 1e-4f);
    EXPECT_NEAR(settings.height, 1.0f, 1e-4f);
}

TEST_F(DrivingTest, AnAutoFramedCameraStandsClearOfTheCarBehindItsTailAndOverItsRoof) {
    clearYard();
    auto& s = *find("Car").getComponent<ll::CameraSettings>();
    s.autoFraming = true;
    s.applyAutoFraming();
    // The car is 3.7 m long and 1.5 m high with its root at the middle of its footprint.
    EXPECT_NEAR(s.tail, 1.85f, 0.05f);
    EXPECT_NEAR(s.roof, 1.5f, 0.05f);
    placeCar({0, 0, -30}, 90);  // heading along +x
    brake(true);
    seconds(3);
    ll::Vec3 car = carAt();
    ll::Vec3 cam = find("Main Camera").transform().position;
    EXPECT_NEAR(car.x - cam.x, s.distance + s.tail, 0.3f);
    EXPECT_NEAR(cam.y - car.y, s.height + s.roof, 0.1f);
    EXPECT_GT(car.x - cam.x - s.tail, 2.0f) << "well behind the bumper, not against it";

    s.autoFraming = false;  // the laid-out framing counts from the root again
    seconds(3);
    cam = find("Main Camera").transform().position;
    EXPECT_NEAR(car.x - cam.x, s.distance, 0.3f);
}

TEST_F(DrivingTest, TheWheelsSpinRollAndSteerWithTheCar) {
    clearYard();
    placeCar({0, 0, 0});
    ll::Object& fl = find("Car/WheelFL");
    EXPECT_NEAR(fl.transform().position.y, 0.29f, 0.03f) << "resting on the ground";
    EXPECT_NEAR(fl.transform().position.x, -0.725f, 1e-4f);
    EXPECT_NEAR(fl.transform().position.z, 1.2f, 1e-4f);
    steer(0.5f);
    gas(true);
    seconds(1);
    gas(false);
    EXPECT_NEAR(fl.transform().rotation.y, controller().steerAngle(), 0.01f);
    EXPECT_NE(fl.transform().rotation.x, 0.0f) << "spun";
    EXPECT_NEAR(find("Car/WheelRL").transform().rotation.y, 0, 1e-4f) << "the rear does not steer";
}

TEST_F(DrivingTest, DrivingIntoTheStopBoxAndStoppingIsNoticed) {
    // The box is 3 × 5.6 m at x = 6, z = 12; come up to it from 14 m back.
    placeCar({6, 0, -2});
    auto status = [&] { return app->get("Status/Text")["text"].get<std::string>(); };
    EXPECT_EQ(status(), "Drive into the yellow box and stop inside it.");
    cruise(12, 240);
    while (carAt().z < 10.6f) frames(1);
    EXPECT_EQ(status(), "In the box: now stop.");
    brake(true);
    seconds(1);
    EXPECT_EQ(status(), "Stopped in the box. Well done!");
    EXPECT_GT(carAt().z, 12 - 2.8f + 1.85f) << "all of the car inside";
    EXPECT_LT(carAt().z, 12 + 2.8f - 1.85f);
    brake(false);
    app->click("ResetCar");
    frames(2);
    EXPECT_NEAR(carAt().z, -14, 0.05f);
    EXPECT_EQ(status(), "Drive into the yellow box and stop inside it.");
}

TEST_F(DrivingTest, HittingThePoleIsACollisionWithAGameOverObject) {
    struct Watch : ll::Component {
        std::string hit;
        void onCollisionEnter(ll::Object& other) override { hit = other.tag(); }
    };
    ll::registerClass<Watch>("PoleWatch");
    auto* w =
        static_cast<Watch*>(car().addComponent(ll::Registry::instance().find("PoleWatch")->make()));
    frames(1);
    placeCar({12, 0, -12});  // 8 m in front of the pole
    cruise(10, 200);
    EXPECT_EQ(w->hit, "GameOver");
    EXPECT_LT(carAt().z, -4 - 1.85f + 0.1f) << "stopped by the pole";
}
