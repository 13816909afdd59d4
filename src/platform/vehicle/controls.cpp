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

void Pedal::setTravel(float share) {
    held_ = std::clamp(share, 0.0f, 1.0f);
    pressing = held_ > 0 || pointer_ > 0 || demand_ > 0;
}

float Pedal::depthAt(Vec2 point) const {
    Rect r = layoutRect(object());
    if (r.h <= 0) return 1;
    return std::clamp((point.y - r.y) / r.h * 2.0f, 0.15f, 1.0f);
}

void Pedal::onStart() {
    if (auto* img = object().getComponent<Image>()) base_ = img->color;
    if (hooked_) return;
    auto* control = object().getComponent<Selectable>();
    if (!control) return;
    hooked_ = true;
    Ref<Pedal> me = selfRef<Pedal>();
    control->pointerDrag.add([me](Vec2 at) {
        if (Pedal* p = me.get()) p->pointer_ = p->depthAt(at);
    });
    control->pointerUp.add([me] {
        if (Pedal* p = me.get()) p->pointer_ = 0;
    });
}

void Pedal::onUpdate() {
    travel = std::max({held_, pointer_, demand_});
    pressing = travel > 0;
    input = pressing && !t ? travel * kPressedInput : 0.0f;
    showPressed();
}

void Pedal::onDisable() {
    held_ = pointer_ = demand_ = travel = 0;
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
        .field("travel", &Pedal::travel)
        .field("rampUp", &Pedal::rampUp)
        .field("easeOff", &Pedal::easeOff)
        .op("press", &Pedal::press)
        .op("release", &Pedal::release)
        .op("setPressed", &Pedal::setPressed)
        .op("setTravel", &Pedal::setTravel);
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
    returning_ = returnsToCentre;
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
        .field("keySpeed", &SteeringWheel::keySpeed)
        .field("returnsToCentre", &SteeringWheel::returnsToCentre);
}

// ---- DrivingControls -------------------------------------------------------------

// A key ramps the pedal down while held and lets it up gently after; an
// analog source (a trigger) counts as it stands.
void DrivingControls::pedal(Pedal* p, bool keyHeld, float analog, float& keyTravel) {
    if (!p) return;
    const float dt = static_cast<float>(time().deltaTime());
    if (keyHeld && usable(p))
        keyTravel = std::min(1.0f, keyTravel + dt / std::max(p->rampUp, 1e-3f));
    else
        keyTravel = std::max(0.0f, keyTravel - dt / std::max(p->easeOff, 1e-3f));
    p->setDemand(usable(p) ? std::max(keyTravel, std::clamp(analog, 0.0f, 1.0f)) : keyTravel);
}

// One indicator at a time: switching one on puts the other off.
void DrivingControls::indicator(Toggle* on, Toggle* other) {
    if (!on || !usable(on)) return;
    on->setIsOn(!on->isOn);
    if (on->isOn && other && other->isOn) other->setIsOn(false);
}

// An indicator put on lights at once, as a car's flasher does, then goes
// off and on every half period; the switch's face and the car's lamps on
// its side follow the same clock.
void DrivingControls::blink() {
    Toggle* left = indicatorLeft.get();
    Toggle* right = indicatorRight.get();
    const bool leftOn = left && left->isOn, rightOn = right && right->isOn;
    if (!blinking_ && (leftOn || rightOn))
        blinkClock_ = 0;
    else
        blinkClock_ += time().deltaTime();
    blinking_ = leftOn || rightOn;
    const bool lit = std::fmod(blinkClock_, static_cast<double>(blinkPeriod)) < blinkPeriod / 2;
    for (Toggle* t : {left, right}) {
        Object* face = t ? t->graphic.get() : nullptr;
        if (face) face->setActive(t->isOn && lit);
    }
    for (const Ref<Object>& lamp : lampsLeft)
        if (Object* o = lamp.get()) o->setActive(leftOn && lit);
    for (const Ref<Object>& lamp : lampsRight)
        if (Object* o = lamp.get()) o->setActive(rightOn && lit);
}

bool DrivingControls::manual() const {
    Scrollbar* lever = gearLever.get();
    return lever && lever->numberOfSteps == 4;
}

void DrivingControls::setManual(bool on) {
    if (Scrollbar* lever = gearLever.get()) {
        const Gear was = gearFromLever(lever->value, lever->numberOfSteps);
        lever->numberOfSteps = on ? 4 : 3;
        lever->size = on ? 0.25f : 0.34f;
        // A manual car is started in neutral: in gear with the clutch up it would stall.
        lever->setValue(leverValue(on ? Gear::Neutral : was, lever->numberOfSteps));
    }
    if (Pedal* c = clutch.get()) c->object().setActive(on);
    if (CarController* c = car.get()) c->manual = on;
    // The lever moves in from its edge of the screen, whichever edge that is.
    Object* leverBox = gearLever ? gearLever->object().parent() : nullptr;
    if (leverBox && leverBox->hasRect() && shifted_ != on) {
        RectTransform& r = leverBox->rect();
        const float inward = r.anchorMin.x > 0.5f ? -1.0f : 1.0f;
        r.anchoredPosition.x += (on ? 1.0f : -1.0f) * inward * manualShift;
        shifted_ = on;
    }
    // The marks sit where the lever's stops are: D, N, R or 1, 2, N, R.
    const std::size_t n = on ? 4 : 3;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < gearMarks.size(); ++i) {
        Object* m = gearMarks[i].get();
        if (!m) continue;
        const bool second = i == 1;
        m->setActive(on || !second);
        if (!m->activeSelf()) continue;
        if (i == 0)
            if (auto* t = m->getComponent<Text>()) t->text = on ? "1" : "D";
        if (m->hasRect()) {
            const float y = (static_cast<float>(shown) + 0.5f) / static_cast<float>(n);
            m->rect().anchorMin.y = m->rect().anchorMax.y = 0.05f + 0.9f * y;
        }
        ++shown;
    }
}

void DrivingControls::onUpdate() {
    // While the car can be driven, the arrows, Space and the controller's
    // buttons drive it: the keyboard's focus leaves them alone.
    if (time().timeScale() > 0) focus().yieldKeys(time().frameCount());
    const Input& in = input();
    pedal(gas.get(), anyHeld(in, {"UpArrow", "W", "GamepadA"}), in.axis("GamepadRightTrigger"),
          gasKey_);
    pedal(brake.get(), anyHeld(in, {"DownArrow", "S", "Space", "GamepadB"}),
          in.axis("GamepadLeftTrigger"), brakeKey_);
    pedal(clutch.get(), anyHeld(in, {"C"}), in.axis("GamepadRightY"), clutchKey_);

    if (SteeringWheel* wheel = steeringWheel.get(); wheel && usable(wheel)) {
        // A steering wheel on USB turns with no dead band; a stick has one.
        float usbWheel = in.axis("JoystickWheel");
        float stick = in.axis("GamepadLeftX");
        bool left = anyHeld(in, {"LeftArrow", "A", "GamepadDPadLeft"});
        bool right = anyHeld(in, {"RightArrow", "D", "GamepadDPadRight"});
        if (usbWheel != 0) {
            wheel->setValue(usbWheel);
            steering_ = true;
        } else if (std::fabs(stick) > kStickDeadZone) {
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
        const int steps = lever->numberOfSteps;
        auto put = [&](Gear g) { lever->setValue(leverValue(g, steps)); };
        if (manual()) {
            // Stops from the top: first, second, neutral, reverse.
            const int at = static_cast<int>(std::lround(lever->value * 3));
            if (anyDown(in, {"F", "Alpha1", "Keypad1", "1"})) lever->setValue(0);
            if (anyDown(in, {"Alpha2", "Keypad2", "2"})) lever->setValue(1.0f / 3);
            if (anyDown(in, {"GamepadDPadUp"})) lever->setValue(std::max(at - 1, 0) / 3.0f);
            if (anyDown(in, {"GamepadDPadDown"})) lever->setValue(std::min(at + 1, 3) / 3.0f);
        } else {
            if (anyDown(in,
                        {"F", "Alpha1", "Alpha2", "Keypad1", "Keypad2", "1", "2", "GamepadDPadUp"}))
                put(Gear::Forward);
            if (anyDown(in, {"GamepadDPadDown"})) put(Gear::Reverse);
        }
        if (anyDown(in, {"N", "GamepadY"})) put(Gear::Neutral);
        if (anyDown(in, {"R"})) put(Gear::Reverse);
    }

    if (anyDown(in, {"Q", "GamepadLeftShoulder"}))
        indicator(indicatorLeft.get(), indicatorRight.get());
    if (anyDown(in, {"E", "GamepadRightShoulder"}))
        indicator(indicatorRight.get(), indicatorLeft.get());
    if (anyDown(in, {"B", "GamepadBack"}))
        if (Toggle* t = seatBelt.get(); t && usable(t)) t->setIsOn(!t->isOn);
    if (anyDown(in, {"H", "GamepadX"}))
        if (Toggle* t = handBrake.get(); t && usable(t)) t->setIsOn(!t->isOn);
    blink();

    if (CarController* c = car.get()) {
        if (Text* t = speedText.get())
            t->text = tr("vehicle.speed", {{"speed", std::to_string(static_cast<int>(
                                                         std::lround(std::fabs(c->speedKmh()))))}});
        if (Text* t = gearText.get()) t->text = c->gearLabel();
    }
}

void DrivingControls::onDisable() {
    for (Pedal* p : {gas.get(), brake.get(), clutch.get()})
        if (p) p->setDemand(0);
    gasKey_ = brakeKey_ = clutchKey_ = 0;
    if (steering_)
        if (SteeringWheel* w = steeringWheel.get()) w->letGo();
    steering_ = false;
}

void DrivingControls::bind(ClassBuilder<DrivingControls>& b) {
    b.field("gas", &DrivingControls::gas)
        .field("brake", &DrivingControls::brake)
        .field("clutch", &DrivingControls::clutch)
        .field("steeringWheel", &DrivingControls::steeringWheel)
        .field("gearLever", &DrivingControls::gearLever)
        .field("indicatorLeft", &DrivingControls::indicatorLeft)
        .field("indicatorRight", &DrivingControls::indicatorRight)
        .field("seatBelt", &DrivingControls::seatBelt)
        .field("handBrake", &DrivingControls::handBrake)
        .field("car", &DrivingControls::car)
        .field("speedText", &DrivingControls::speedText)
        .field("gearText", &DrivingControls::gearText)
        .field("gearMarks", &DrivingControls::gearMarks)
        .field("lampsLeft", &DrivingControls::lampsLeft)
        .field("lampsRight", &DrivingControls::lampsRight)
        .field("blinkPeriod", &DrivingControls::blinkPeriod)
        .field("manualShift", &DrivingControls::manualShift)
        .op("setManual", &DrivingControls::setManual);
}

}  // namespace ll
