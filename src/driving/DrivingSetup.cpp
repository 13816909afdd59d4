#include "driving/DrivingSetup.h"

#include "common/PrefKeys.h"
#include "driving/Autopilot.h"
#include "platform/core/prefs.h"
#include "platform/input/input.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/chase_camera.h"
#include "platform/vehicle/controls.h"

void DrivingSetup::onStart() {
    auto& prefs = ll::prefs();
    view = prefs.getInt(PrefKeys::DriveView, 0) == 1 ? 1 : 0;
    const bool manual = prefs.getInt(PrefKeys::Gearbox, 0) == 1;
    const bool stays = prefs.getInt(PrefKeys::WheelStays, 0) == 1;
    if (auto* t = gearbox.get()) t->setIsOnWithoutNotify(manual);
    if (auto* t = wheelStays.get()) t->setIsOnWithoutNotify(stays);
    if (auto* c = controls.get()) c->setManual(manual);
    apply();
    // Hooked after the restore, so restoring writes nothing back.
    auto self = selfRef<DrivingSetup>();
    if (auto* t = gearbox.get())
        t->onValueChanged.add([self](bool on) {
            ll::prefs().setInt(PrefKeys::Gearbox, on ? 1 : 0);
            if (DrivingSetup* s = self.get())
                if (auto* c = s->controls.get()) c->setManual(on);
        });
    if (auto* t = wheelStays.get())
        t->onValueChanged.add([self](bool on) {
            ll::prefs().setInt(PrefKeys::WheelStays, on ? 1 : 0);
            if (DrivingSetup* s = self.get()) s->apply();
        });
}

void DrivingSetup::apply() {
    if (auto* c = controls.get())
        if (auto* w = c->steeringWheel.get()) w->returnsToCentre = !(wheelStays && wheelStays->isOn);
    if (auto* i = viewIcon.get()) i->sprite = ll::Sprite{view == 1 ? "ui/view_chase" : "ui/view_top"};
}

void DrivingSetup::NextView() {
    view = 1 - view;
    ll::prefs().setInt(PrefKeys::DriveView, view);
    apply();
}

void DrivingSetup::onUpdate() {
    if (ll::input().getKeyDown("V") || ll::input().getKeyDown("GamepadStart")) NextView();
    ll::ChaseCamera* cam = camera.get();
    if (!cam) return;
    // A demonstration shows its reversing from above, whatever the learner chose.
    bool top = view == 1;
    if (Autopilot::demonstrating())
        if (ll::Object* car = cam->target.get())
            if (auto* cc = car->getComponent<ll::CarController>(); cc && cc->gear() == ll::Gear::Reverse)
                top = true;
    cam->view = top ? "top" : "chase";
}

void DrivingSetup::bind(ll::ClassBuilder<DrivingSetup>& b) {
    b.field("camera", &DrivingSetup::camera)
        .field("controls", &DrivingSetup::controls)
        .field("gearbox", &DrivingSetup::gearbox)
        .field("wheelStays", &DrivingSetup::wheelStays)
        .field("viewIcon", &DrivingSetup::viewIcon)
        .field("view", &DrivingSetup::view)
        .op("NextView", &DrivingSetup::NextView);
}
