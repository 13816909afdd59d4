// The car: a raycast vehicle on the object's Rigidbody.
//
// Four wheels with suspension are cast as rays from the body down to the
// ground. The front wheels steer and drive; all four brake. Each physics
// step the controller reads the driving controls: the gas pedal's output
// (kFullThrottleInput, 2000, is full throttle), the brake pedal, the
// steering wheel (-1 full left to 1 full right; the lock narrows with
// speed), the gear lever (see gear.h) and the hand brake, which holds the
// rear wheels. Releasing the gas lets the car roll to a stop by itself; with
// the automatic a held gear with no gas does not creep. At rest, brakes that
// can take the slope's and the engine's pull hold the car where it stands.
//
// With `manual` set the car has a clutch pedal and gears 1, 2 and reverse.
// The clutch takes up between `clutchBite` and `clutchFull` of its way up;
// an engaged gear at idle creeps the car at the gear's idle speed, and the
// gas pulls up to the gear's top speed. The engine's speed is held up by its
// governor (more with gas) and pulled by the clutch towards what the wheels
// turn it at; let the clutch up too fast at low speed, or brake to a stop in
// gear, and it falls below `stallRpm` and stalls: no pull until the clutch
// is floored, which starts it again.
//
// The car object carries the Rigidbody (mass ~1000 kg, centre of mass
// raised above the root, which sits on the ground between the wheels), a
// BoxCollider for the body shell, this controller and the CameraSettings.
// Its children "WheelFL", "WheelFR", "WheelRL", "WheelRR" are set every
// frame to the wheels' place, spin (about x) and steering (about y).
#pragma once

#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/script.h"
#include "platform/ui/widgets.h"
#include "platform/vehicle/controls.h"
#include "platform/vehicle/gear.h"

#include <array>
#include <memory>

class btActionInterface;

namespace ll {

class Rigidbody;
struct VehicleAction;

class CarController : public Component {
  public:
    static constexpr const char* kTypeName = "CarController";
    static constexpr float kFullThrottleInput = 2000.0f;
    // Below this speed brakes that can take the car's pull hold it still.
    static constexpr float kHoldBelowKmh = 0.5f;

    // The driving controls (any may be left out).
    Ref<Pedal> gasPedal;
    Ref<Pedal> brakePedal;
    Ref<Pedal> clutchPedal;
    Ref<SteeringWheel> steeringWheel;
    Ref<Scrollbar> gearLever;
    Ref<Toggle> handBrake;

    // Handling.
    float engineForce = 2000;        // N at full throttle, split over the front wheels
    float brakeForce = 6500;         // N at a full brake, over all four wheels
    float rollingResistance = 350;   // N slowing the car whenever the gas is off
    float topSpeed = 40;             // km/h forward
    float reverseTopSpeed = 12;      // km/h
    float maxSteerAngle = 35;        // degrees at the wheels, at walking speeds
    float highSpeedSteerAngle = 12;  // degrees at steerFadeSpeed and above
    float steerFadeStart = 10;       // km/h where the lock starts to narrow
    float steerFadeSpeed = 45;       // km/h
    float handBrakeForce = 5000;     // N on the rear wheels while the hand brake is on

    // The manual gearbox.
    bool manual = false;
    float clutchBite = 0.3f;   // share of the clutch's way up where it starts to take
    float clutchFull = 0.8f;   // and where it has taken up whole
    float firstTop = 16;       // km/h, the top of first gear
    float secondTop = 32;      // km/h
    float firstIdle = 6;       // km/h an engaged gear creeps at with no gas
    float secondIdle = 11;     // km/h
    float reverseIdle = 4;     // km/h
    float creepForce = 2500;   // N the idling engine pulls with below its idle speed
    float stallRpm = 0.5f;     // the engine stalls below this share of its idle speed

    // Geometry (metres, in the car object's space).
    float wheelbase = 2.4f;
    float track = 1.45f;
    float wheelRadius = 0.29f;
    float axleOffset = 0;            // z of the wheelbase's centre
    float connectionHeight = 0.44f;  // where the suspension meets the body
    float suspensionRestLength = 0.21f;
    float suspensionStiffness = 40;  // per unit of mass: settles ~6 cm under the car's weight
    float dampingCompression = 2.4f;
    float dampingRelaxation = 3.8f;
    float tyreGrip = 1.2f;
    float rollInfluence = 0.1f;

    // What the car does now.
    Gear gear() const;                              // the lever's, as it stands now
    float speedKmh() const;                         // signed: negative when rolling backwards
    float steerAngle() const { return steerDeg_; }  // degrees at the wheels, + right
    float throttle() const { return throttle_; }    // 0 to 1
    float brake() const { return brake_; }          // 0 to 1
    bool wheelOnGround(int wheel) const;
    bool engineRunning() const { return running_; }
    int stalls() const { return stalls_; }  // times the engine has stalled
    float clutch() const { return clutch_; }  // engagement, 0 (pedal floored) to 1
    float rpm() const { return running_ ? rpm_ : 0; }  // the engine's speed, 1 = idle
    // The readout: "D", "N", "R"; with the manual "1", "2", "N", "R".
    std::string gearLabel() const;
    int forwardGear() const;  // 1 or 2 (manual), 1 (automatic forward), 0 otherwise

    void onStart() override;
    void onFixedUpdate() override;
    void onUpdate() override;
    static void bind(ClassBuilder<CarController>& b);

  private:
    bool ensureVehicle();
    void readControls();
    // The engine's pull for this step, in newtons along the car (+ forward).
    float drive(float kmh, float dt);
    // At rest on brakes that can hold it: the car is held where it stands
    // for this step (see the .cpp); true when it is.
    bool holdStill(float kmh, float enginePull);
    std::string gearName() const { return std::string(ll::gearName(gear())); }
    std::weak_ptr<btActionInterface> action_;
    VehicleAction* vehicle_ = nullptr;  // valid while action_ is
    std::array<Ref<Object>, 4> wheels_;
    Gear gear_ = Gear::Forward;
    int forward_ = 1;  // 1 or 2 in a forward gear
    float throttle_ = 0, brake_ = 0, steer_ = 0, steerDeg_ = 0;
    float clutch_ = 1;  // engagement
    bool handBrake_ = false;
    bool running_ = true;
    int stalls_ = 0;
    float rpm_ = 1;  // the engine's speed, 1 = idle
};

}  // namespace ll
