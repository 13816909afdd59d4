// The test ground's own script (assets/scenes/TestGround.json), on its stop
// box: a trigger volume that tells the driver, on the status label, when
// the car is in the box and when it has come to rest there. ResetCar puts
// the car back where it started; the back key (Escape) leaves the app, as
// the test ground is opened on its own (learner-lane --scene TestGround).
#pragma once

#include "platform/core/object.h"
#include "platform/core/pose.h"
#include "platform/core/reflect.h"
#include "platform/ui/widgets.h"

namespace ll {

class TestGround : public Component {
  public:
    static constexpr const char* kTypeName = "TestGround";
    static constexpr float kAtRest = 0.2f;  // m/s
    Ref<Object> car;
    Ref<Text> status;

    void ResetCar();
    void onStart() override;
    void onUpdate() override;
    void onTriggerEnter(Object& other) override;
    void onTriggerStay(Object& other) override;
    void onTriggerExit(Object& other) override;
    static void bind(ClassBuilder<TestGround>& b);

  private:
    void say(const char* key);
    Pose start_{};
    bool reset_ = false;  // the next exit is the reset's jump, not the driver's
};

}  // namespace ll
