#include "platform/vehicle/test_ground.h"

#include "platform/app/app.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"

namespace ll {

namespace {
const char* kPrompt = "Drive into the yellow box and stop inside it.";
}

void TestGround::onStart() {
    if (Object* c = car.get()) start_ = worldPose(*c);
    say(kPrompt);
}

void TestGround::onUpdate() {
    if (input().backKeyDown()) app().quit();
}

void TestGround::ResetCar() {
    Object* c = car.get();
    if (!c) return;
    setWorldPose(*c, start_);
    if (Rigidbody* rb = c->getComponent<Rigidbody>()) {
        rb->setVelocity({});
        rb->setAngularVelocity({});
    }
    reset_ = true;
    say(kPrompt);
}

void TestGround::onTriggerEnter(Object& other) {
    if (other.tag() != "Player") return;
    reset_ = false;
    say("In the box: now stop.");
}

void TestGround::onTriggerStay(Object& other) {
    if (other.tag() == "Player" && attachedBodySpeed(other) < kAtRest)
        say("Stopped in the box. Well done!");
}

void TestGround::onTriggerExit(Object& other) {
    if (other.tag() != "Player") return;
    say(reset_ ? kPrompt : "Out of the box. Try again.");
    reset_ = false;
}

void TestGround::say(const char* text) {
    if (Text* t = status.get()) t->text = text;
}

void TestGround::bind(ClassBuilder<TestGround>& b) {
    b.field("car", &TestGround::car)
        .field("status", &TestGround::status)
        .op("ResetCar", &TestGround::ResetCar);
}

}  // namespace ll
