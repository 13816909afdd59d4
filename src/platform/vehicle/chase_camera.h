// The chase camera and the car's camera settings.
//
// CameraSettings rides on the car: the follow `distance` (behind the car)
// and `height` (above it) the camera keeps, and `autoFraming`. With the
// flag set, the car's start measures the car and frames it: its rotation is
// remembered and set to none; its size is the largest of the three
// half-sizes of the combined bounds of its renderers; the distance becomes
// 1.5 times that size and the height 0.65 times it, but at least 1.0; then
// the rotation is given back. applyAutoFraming() does it on demand. An
// auto-framed camera keeps its distance from the car's tail and its height
// over the car's roof (both measured with the size), so the framing shows
// the car and the road ahead whatever the car's size; otherwise both count
// from the car's root.
//
// ChaseCamera rides on the Camera: after the frame's work it moves smoothly
// to its place behind and above the target (following the car's heading),
// looks at the car, and never stands inside a wall: a sphere is swept from
// the car back to the wanted place. Something low in the way (a parked car)
// is looked over: the place rises by up to `maxLift` and comes a quarter
// nearer until the line is clear; only what stands taller stops the camera
// short of it. It jumps straight there on its first frame and when the car is
// placed far away. While the car is in reverse it swings round in front of it
// to look back along the way it goes, as a driver turns to look; `view`
// "top" looks straight down on the car and what stands round it instead.
#pragma once

#include "platform/core/object.h"
#include "platform/core/pose.h"
#include "platform/core/reflect.h"

#include <string>

namespace ll {

class CameraSettings : public Component {
  public:
    static constexpr const char* kTypeName = "CameraSettings";
    float distance = 5.5f;
    float height = 2.2f;
    bool autoFraming = false;
    float tail = 0;  // auto-framed: how far the car reaches behind its root
    float roof = 0;  // auto-framed: how high it reaches above its root

    void applyAutoFraming();
    void onStart() override;
    static void bind(ClassBuilder<CameraSettings>& b);
};

// The largest half-size of the combined bounds of the renderers on an object
// and under it, in the world; 0 when it has none.
float largestHalfSize(const Object& o);

class ChaseCamera : public Component {
  public:
    static constexpr const char* kTypeName = "ChaseCamera";
    Ref<Object> target;           // the car, with its CameraSettings
    float positionSmoothing = 5;  // per second: how fast it closes on its place
    float turnSmoothing = 4;      // per second: how fast it swings behind a turning car
    float lookHeight = 0.9f;      // the point looked at, above the car's root
    float wallMargin = 0.3f;      // sphere radius kept clear of walls
    float maxLift = 3.5f;         // metres the place may rise to look over something low
    // What it shows: "chase" (behind the car, swinging round to look along the
    // way it goes while it reverses, with swingInReverse) or "top" (straight
    // down from topHeight, the way the car goes at the screen's top).
    std::string view = "chase";
    bool swingInReverse = true;
    float topHeight = 25;

    void onLateUpdate() override;
    static void bind(ClassBuilder<ChaseCamera>& b);

  private:
    bool placed_ = false;
    float yaw_ = 0;  // degrees, the heading followed
    Vec3 position_{};
    Vec3 lastLook_{};
};

}  // namespace ll
