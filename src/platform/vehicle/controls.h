// The driving controls, as user-interface controls with keyboard and
// game-controller equivalents that move the same controls, so what a key
// does shows on screen.
//
// - Pedal: on a Button ("Gas", "Brake", "Clutch"). It has travel: `travel`
//   runs from 0 (up) to 1 (floored) and its output `input` is travel ×
//   2000.0 unless blocked by `t`. A pointer pressed on the pedal's lower
//   half floors it; on its upper half it goes down as far as the pointer is
//   from the top (twice that share), and a drag moves it. A held key ramps
//   the travel up over `rampUp` seconds and eases it off over `easeOff`
//   seconds once let go; a controller's trigger is read as it stands.
//   press / release / setPressed hold it floored or let it go; setTravel
//   holds it part way. `pressing` is true while anything holds it down.
//   Disabled: let go, output 0.
// - SteeringWheel: a wheel picture to drag round (its rotation shows the
//   value), -1 full left to 1 full right. Let go, it turns back to the
//   middle, or, with `returnsToCentre` cleared, stays where it was left, as
//   a real wheel does when held.
// - The gear lever: a Scrollbar, three steps for the automatic (0 forward,
//   0.5 neutral, 1 reverse) or four for the manual gearbox (0 first, 1/3
//   second, 2/3 neutral, 1 reverse; see gear.h).
// - Switches (Toggles): the left and right indicators (one at a time; an
//   indicator that is on blinks, and so do the car's lamps on its side), the
//   seat belt and the hand brake.
// - DrivingControls, on the controls' root ("Controller Buttons"): keys and
//   controller buttons onto the controls above, the speed and gear
//   readouts, and the choice of gearbox (setManual).
//
// Keys: gas UpArrow or W; brake DownArrow, S or Space; clutch C; steer
// LeftArrow/A and RightArrow/D; gears F (forward; first in the manual), 1,
// 2, N (neutral), R (reverse); indicators Q (left) and E (right); seat belt
// B; hand brake H.
// Controller: gas right trigger or A; brake left trigger or B; clutch the
// right stick pulled down; steer the left stick or the d-pad's left and
// right; gears d-pad up (forward, or one up in the manual), Y (neutral),
// d-pad down (reverse, or one down); indicators the left and right
// shoulder buttons; seat belt Back; hand brake X.
#pragma once

#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/ui/widgets.h"

#include <vector>

namespace ll {

class CarController;

class Pedal : public Component {
  public:
    static constexpr const char* kTypeName = "Pedal";
    static constexpr float kPressedInput = 2000.0f;
    float input = 0;
    bool pressing = false;
    bool t = false;         // block: the output stays 0 while set
    float travel = 0;       // 0 up to 1 floored, as it stands this frame
    float rampUp = 0.5f;    // seconds a held key takes to floor it
    float easeOff = 0.25f;  // seconds it takes to come up once the key is let go

    void press() { setTravel(1); }
    void release() { setTravel(0); }
    void setPressed(bool on) { setTravel(on ? 1.0f : 0.0f); }
    // Holds it part way down (0 lets go), until something else sets it.
    void setTravel(float share);
    // What keys and a controller ask of it this frame, 0 to 1 (see DrivingControls).
    void setDemand(float share) { demand_ = share; }

    void onStart() override;
    void onUpdate() override;
    void onDisable() override;
    static void bind(ClassBuilder<Pedal>& b);

  private:
    void showPressed();
    // How far down a pointer at `point` presses it.
    float depthAt(Vec2 point) const;
    Color base_{};
    bool shownPressed_ = false;
    bool hooked_ = false;
    float held_ = 0;     // press / setTravel
    float pointer_ = 0;  // a pointer on the pedal
    float demand_ = 0;   // keys and triggers
};

class SteeringWheel : public Selectable {
  public:
    static constexpr const char* kTypeName = "SteeringWheel";
    float value = 0;           // -1 full left, 1 full right
    float maxRotation = 270;   // degrees the picture turns at full lock
    float returnSpeed = 2.5f;  // per second, back to the middle once let go
    float keySpeed = 2.0f;     // per second while a key is held
    bool returnsToCentre = true;

    // Holds the wheel at a value until something else moves it.
    void setValue(float v);
    // Turns the wheel towards -1 or 1 (direction) over dt seconds, as a held key does.
    void steer(float direction, float dt);
    // Lets go: the wheel turns back to the middle, unless it stays where left.
    void letGo() { returning_ = returnsToCentre; }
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
    Ref<Pedal> clutch;  // shown with the manual gearbox
    Ref<SteeringWheel> steeringWheel;
    Ref<Scrollbar> gearLever;
    Ref<Toggle> indicatorLeft;
    Ref<Toggle> indicatorRight;
    Ref<Toggle> seatBelt;
    Ref<Toggle> handBrake;
    Ref<CarController> car;  // for the readouts
    Ref<Text> speedText;     // "12 km/h"
    Ref<Text> gearText;      // "D", "N", "R"; manual "1", "2", "N", "R"
    // The lever's marks, top to bottom: "D"/"1", "2" (manual only), "N", "R".
    std::vector<Ref<Object>> gearMarks;
    // The car's lit indicator lamps on each side (front and rear), shown
    // exactly while that side's switch shows its lit face; both sides when
    // both switches are on, as hazard lights.
    std::vector<Ref<Object>> lampsLeft, lampsRight;
    float blinkPeriod = 0.8f;  // seconds of an indicator's on and off
    float manualShift = 134;   // reference units the gear lever moves in for the clutch

    // The manual gearbox (clutch shown, four-step lever, put in neutral) or the automatic.
    void setManual(bool manual);
    bool manual() const;

    void onUpdate() override;
    void onDisable() override;
    static void bind(ClassBuilder<DrivingControls>& b);

  private:
    void pedal(Pedal* p, bool keyHeld, float analog, float& keyTravel);
    void indicator(Toggle* on, Toggle* other);
    void blink();
    float gasKey_ = 0, brakeKey_ = 0, clutchKey_ = 0;
    bool shifted_ = false;  // the gear lever stands aside for the clutch
    bool steering_ = false;
    double blinkClock_ = 0;
    bool blinking_ = false;  // an indicator was on last frame
};

void registerVehicleComponents();

}  // namespace ll
