#include "platform/vehicle/test_ground.h"

#include "platform/app/app.h"
#include "platform/core/strings.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"

namespace ll {

namespace {
// The status line's strings (strings.h).
const char* kPrompt = "testGround.prompt";
}  // namespace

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
    say("testGround.inBox");
}

void TestGround::onTriggerStay(Object& other) {
    if (other.tag() == "Player" && attachedBodySpeed(other) < kAtRest) say("testGround.stopped");
}

void TestGround::onTriggerExit(Object& other) {
    if (other.tag() != "Player") return;
    say(reset_ ? kPrompt : "testGround.outOfBox");
    reset_ = false;
}

void TestGround::say(const char* key) {
    if (Text* t = status.get()) t->text = tr(key);
}

void TestGround::bind(ClassBuilder<TestGround>& b) {
    b.field("car", &TestGround::car)
        .field("status", &TestGround::status)
        .op("ResetCar", &TestGround::ResetCar);
}

}  // namespace ll
