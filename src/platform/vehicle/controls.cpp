#include "platform/vehicle/controls.h"

#include "platform/core/strings.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/ui/focus.h"
#include "platform/vehicle/car_controller.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace ll {

namespace {

constexpr float kStickDeadZone = 0.15f;
constexpr float kTriggerPressed = 0.3f;

Color darker(Color c) {
    return {c.r * 0.7f, c.g * 0.7f, c.b * 0.7f, c.a};
}

bool anyHeld(const Input& in, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (in.getKey(k)) return true;
    return false;
}

bool anyDown(const Input& in, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (in.getKeyDown(k)) return true;
    return false;
}

bool usable(const Component* c) {
    if (!c || !c->isActiveAndEnabled()) return false;
    auto* s = c->object().getComponent<Selectable>();
    return !s || s->interactable;
}

}  // namespace

// ---- Pedal ----------------------------------------------------------------------

void Pedal::onStart() {
    if (auto* img = object().getComponent<Image>()) base_ = img->color;
    if (hooked_) return;
    auto* control = object().getComponent<Selectable>();
    if (!control) return;
    hooked_ = true;
    Ref<Pedal> me = selfRef<Pedal>();
    control->pointerDown.add([me] {
        if (Pedal* p = me.get()) p->press();
    });
    control->pointerUp.add([me] {
        if (Pedal* p = me.get()) p->release();
    });
}

void Pedal::onUpdate() {
    input = pressing && !t ? kPressedInput : 0.0f;
    showPressed();
}

void Pedal::onDisable() {
    pressing = false;
    input = 0;
    showPressed();
}

void Pedal::showPressed() {
    if (pressing == shownPressed_) return;
    shownPressed_ = pressing;
    if (auto* img = object().getComponent<Image>()) img->color = pressing ? darker(base_) : base_;
}

void Pedal::bind(ClassBuilder<Pedal>& b) {
    b.field("input", &Pedal::input)
        .field("pressing", &Pedal::pressing)
        .field("t", &Pedal::t)
        .op("press", &Pedal::press)
        .op("release", &Pedal::release)
        .op("setPressed", &Pedal::setPressed);
}

// ---- SteeringWheel ---------------------------------------------------------------

void SteeringWheel::setValue(float v) {
    value = std::clamp(v, -1.0f, 1.0f);
    dragging_ = false;
    returning_ = false;
}

void SteeringWheel::steer(float direction, float dt) {
    returning_ = false;
    value = std::clamp(value + direction * keySpeed * dt, -1.0f, 1.0f);
}

float SteeringWheel::angleAt(Vec2 point) const {
    Vec2 c = layoutRect(object()).center();
    return std::atan2(point.y - c.y, point.x - c.x) * 180.0f / 3.14159265f;
}

void SteeringWheel::onPointerDown(Vec2 point) {
    dragging_ = true;
    returning_ = false;
    lastAngle_ = angleAt(point);
}

void SteeringWheel::onPointerDrag(Vec2 point) {
    if (!dragging_) return;
    float a = angleAt(point);
    float delta = std::remainder(a - lastAngle_, 360.0f);
    lastAngle_ = a;
    if (maxRotation > 0) value = std::clamp(value + delta / maxRotation, -1.0f, 1.0f);
}

void SteeringWheel::onPointerUp(Vec2) {
    dragging_ = false;
    returning_ = true;
}

void SteeringWheel::onUpdate() {
    if (returning_ && !dragging_) {
        float step = returnSpeed * static_cast<float>(time().deltaTime());
        value = value > 0 ? std::max(0.0f, value - step) : std::min(0.0f, value + step);
    }
    // The picture turns clockwise on screen for a right turn.
    object().transform().rotation.z = value * maxRotation;
}

void SteeringWheel::bind(ClassBuilder<SteeringWheel>& b) {
    b.field("interactable", &SteeringWheel::interactable)
        .field("value", &SteeringWheel::value)
        .field("maxRotation", &SteeringWheel::maxRotation)
        .field("returnSpeed", &SteeringWheel::returnSpeed)
        .field("keySpeed", &SteeringWheel::keySpeed);
}

// ---- DrivingControls -------------------------------------------------------------

void DrivingControls::pedal(Pedal* p, bool held, bool& was) {
    if (held == was) return;
    was = held;
    if (!p) return;
    if (!held)
        p->release();
    else if (usable(p))
        p->press();
}

void DrivingControls::onUpdate() {
    // While the car can be driven, the arrows, Space and the controller's
    // buttons drive it: the keyboard's focus leaves them alone.
    if (time().timeScale() > 0) focus().yieldKeys(time().frameCount());
    const Input& in = input();
    pedal(gas.get(),
          anyHeld(in, {"UpArrow", "W", "GamepadA"}) ||
              in.axis("GamepadRightTrigger") > kTriggerPressed,
          gasHeld_);
    pedal(brake.get(),
          anyHeld(in, {"DownArrow", "S", "Space", "GamepadB"}) ||
              in.axis("GamepadLeftTrigger") > kTriggerPressed,
          brakeHeld_);

    if (SteeringWheel* wheel = steeringWheel.get(); wheel && usable(wheel)) {
        float stick = in.axis("GamepadLeftX");
        bool left = anyHeld(in, {"LeftArrow", "A", "GamepadDPadLeft"});
        bool right = anyHeld(in, {"RightArrow", "D", "GamepadDPadRight"});
        if (std::fabs(stick) > kStickDeadZone) {
            float s = (std::fabs(stick) - kStickDeadZone) / (1 - kStickDeadZone);
            wheel->setValue(std::copysign(std::min(s, 1.0f), stick));
            steering_ = true;
        } else if (left != right) {
            wheel->steer(right ? 1.0f : -1.0f, static_cast<float>(time().deltaTime()));
            steering_ = true;
        } else if (steering_) {
            wheel->letGo();
            steering_ = false;
        }
    }

    if (Scrollbar* lever = gearLever.get(); lever && usable(lever)) {
        if (anyDown(in, {"F", "GamepadDPadUp"})) lever->setValue(leverValue(Gear::Forward));
        if (anyDown(in, {"N", "GamepadY"})) lever->setValue(leverValue(Gear::Neutral));
        if (anyDown(in, {"R", "GamepadDPadDown"})) lever->setValue(leverValue(Gear::Reverse));
    }

    if (CarController* c = car.get()) {
        if (Text* t = speedText.get())
            t->text = tr("vehicle.speed", {{"speed", std::to_string(static_cast<int>(
                                                         std::lround(std::fabs(c->speedKmh()))))}});
        if (Text* t = gearText.get()) {
            Gear g = c->gear();
            t->text = g == Gear::Forward ? "D" : g == Gear::Neutral ? "N" : "R";
        }
    }
}

void DrivingControls::onDisable() {
    if (gasHeld_)
        if (Pedal* p = gas.get()) p->release();
    if (brakeHeld_)
        if (Pedal* p = brake.get()) p->release();
    if (steering_)
        if (SteeringWheel* w = steeringWheel.get()) w->letGo();
    gasHeld_ = brakeHeld_ = steering_ = false;
}

void DrivingControls::bind(ClassBuilder<DrivingControls>& b) {
    b.field("gas", &DrivingControls::gas)
        .field("brake", &DrivingControls::brake)
        .field("steeringWheel", &DrivingControls::steeringWheel)
        .field("gearLever", &DrivingControls::gearLever)
        .field("car", &DrivingControls::car)
        .field("speedText", &DrivingControls::speedText)
        .field("gearText", &DrivingControls::gearText);
}

}  // namespace ll
