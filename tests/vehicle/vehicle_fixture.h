// The test ground (assets/scenes/TestGround.json) driven in-process, with
// the car's figures read straight from its components.
#pragma once

#include "platform/core/pose.h"
#include "platform/physics/physics.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/chase_camera.h"
#include "platform/vehicle/controls.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace lltest {

class DrivingTest : public ::testing::Test {
  protected:
    void SetUp() override;
    // An open field: the yard's walls, cones and pole taken away.
    void clearYard();
    // The car at rest at a spot, heading `yaw` degrees (0: along +z).
    void placeCar(ll::Vec3 at, float yaw = 0);
    void frames(int n) { app->step(n); }
    void seconds(double s) { app->wait(s); }
    void gas(bool on) { app->cmd({{"cmd", on ? "press" : "release"}, {"path", "Gas"}}); }
    void brake(bool on) { app->cmd({{"cmd", on ? "press" : "release"}, {"path", "Brake"}}); }
    void steer(float v) {
        app->cmd({{"cmd", "setValue"}, {"path", "SteeringWheel"}, {"value", v}});
    }
    void lever(float v) {
        app->cmd({{"cmd", "setValue"}, {"path", "GearLever/Lever"}, {"value", v}});
    }
    // Holds the gas on and off, frame by frame, to keep about this speed
    // (km/h, the sign ignored) for a number of frames.
    void cruise(float kmh, int frames);

    ll::Object& car() { return *app->engine->scenes().findPath("Car"); }
    ll::CarController& controller() { return *car().getComponent<ll::CarController>(); }
    ll::Rigidbody& body() { return *car().getComponent<ll::Rigidbody>(); }
    ll::Vec3 carAt() { return car().transform().position; }
    float heading();  // degrees, 0 along +z
    float kmh() { return controller().speedKmh(); }
    ll::Object& find(const std::string& path) { return *app->engine->scenes().findPath(path); }

    std::unique_ptr<TestApp> app;
};

}  // namespace lltest
