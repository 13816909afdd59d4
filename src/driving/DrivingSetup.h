// The learner's own choices for driving, kept as preferences and put on the
// level's car, camera and controls when it starts: the view ("DriveView":
// behind the car, swinging round while reversing, or from above), the
// gearbox ("Gearbox": automatic or manual) and whether the wheel stays where
// it is left ("WheelStays"). The view button and the V key switch the view;
// the pause panel's switches set the other two. While "Show me" reverses,
// the demonstration shows the view from above.
#pragma once

#include "platform/core/script.h"
#include "platform/ui/widgets.h"

namespace ll {
class ChaseCamera;
class DrivingControls;
}  // namespace ll

class DrivingSetup : public ll::Script {
  public:
    ll::Ref<ll::ChaseCamera> camera;
    ll::Ref<ll::DrivingControls> controls;
    ll::Ref<ll::Toggle> gearbox;     // on: manual
    ll::Ref<ll::Toggle> wheelStays;  // on: the wheel stays where left
    ll::Ref<ll::Image> viewIcon;     // the view button's picture: the other view
    int view = 0;                    // 0 behind, 1 from above

    void onStart() override;
    void onUpdate() override;
    void NextView();
    static void bind(ll::ClassBuilder<DrivingSetup>& b);

  private:
    void apply();
};
