// The driving controls, as user-interface controls with keyboard and
// game-controller equivalents that move the same controls, so what a key
// does shows on screen.
//
// - Pedal: on a Button ("Gas", "Brake"). Held while a pointer is down on the
//   button, or through press / release / setPressed. Every frame its output
//   `input` is 2000.0 while `pressing` and not blocked by `t`, else 0: a
//   step, no ramp. Disabled: not pressing, output 0.
// - SteeringWheel: a wheel picture to drag round (its rotation shows the
//   value), -1 full left to 1 full right; it turns back to the middle when
//   let go.
// - The gear lever: a Scrollbar with three steps, 0 forward, 0.5 neutral,
//   1 reverse (see gear.h).
// - DrivingControls, on the controls' root ("Controller Buttons"): keys and
//   controller buttons onto the controls above, and the speed and gear
//   readouts.
//
// Keys: gas UpArrow or W; brake DownArrow, S or Space; steer LeftArrow/A
// and RightArrow/D; gears F (forward), N (neutral), R (reverse).
// Controller: gas right trigger or A; brake left trigger or B; steer the
// left stick or the d-pad's left and right; gears d-pad up (forward), Y
// (neutral), d-pad down (reverse).
#pragma once

#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/ui/widgets.h"

namespace ll {

class CarController;

class Pedal : public Component {
  public:
    static constexpr const char* kTypeName = "Pedal";
    static constexpr float kPressedInput = 2000.0f;
    float input = 0;
    bool pressing = false;
    bool t = false;  // block: the output stays 0 while set

    void press() { pressing = true; }
    void release() { pressing = false; }
    void setPressed(bool on) { pressing = on; }

    void onStart() override;
    void onUpdate() override;
    void onDisable() override;
    static void bind(ClassBuilder<Pedal>& b);

  private:
    void showPressed();
    Color base_{};
    bool shownPressed_ = false;
    bool hooked_ = false;
};

class SteeringWheel : public Selectable {
  public:
    static constexpr const char* kTypeName = "SteeringWheel";
    float value = 0;           // -1 full left, 1 full right
    float maxRotation = 270;   // degrees the picture turns at full lock
    float returnSpeed = 2.5f;  // per second, back to the middle once let go
    float keySpeed = 2.0f;     // per second while a key is held

    // Holds the wheel at a value until something else moves it.
    void setValue(float v);
    // Turns the wheel towards -1 or 1 (direction) over dt seconds, as a held key does.
    void steer(float direction, float dt);
    // Lets go: the wheel turns back to the middle.
    void letGo() { returning_ = true; }
    bool held() const { return dragging_ || !returning_; }

    void onPointerDown(Vec2 point) override;
    void onPointerDrag(Vec2 point) override;
    void onPointerUp(Vec2 point) override;
    bool takesDrag() const override { return true; }
    void onUpdate() override;
    static void bind(ClassBuilder<SteeringWheel>& b);

  private:
    float angleAt(Vec2 point) const;  // degrees, clockwise on screen
    bool dragging_ = false;
    bool returning_ = true;
    float lastAngle_ = 0;
};

class DrivingControls : public Component {
  public:
    static constexpr const char* kTypeName = "DrivingControls";
    Ref<Pedal> gas;
    Ref<Pedal> brake;
    Ref<SteeringWheel> steeringWheel;
    Ref<Scrollbar> gearLever;
    Ref<CarController> car;  // for the readouts
    Ref<Text> speedText;     // "12 km/h"
    Ref<Text> gearText;      // "D", "N", "R"

    void onUpdate() override;
    void onDisable() override;
    static void bind(ClassBuilder<DrivingControls>& b);

  private:
    void pedal(Pedal* p, bool held, bool& was);
    bool gasHeld_ = false, brakeHeld_ = false, steering_ = false;
};

void registerVehicleComponents();

}  // namespace ll
