// Tweens: an element scaled in from nothing to its laid-out scale, after a
// delay, at a speed in scale units per second (so a scale of 1 on all three
// axes takes sqrt(3) / speed seconds), along an ease curve. They count game
// time: a tween stands still while the time scale is 0.
#pragma once

#include "platform/core/object.h"
#include "platform/core/reflect.h"

namespace ll {

enum class Ease { Linear, OutElastic };

// The curve at t in [0, 1]; 0 at 0 and 1 at 1. The elastic ease-out
// overshoots 1 and settles on it.
float ease(Ease curve, float t);

class ScaleTween : public Component {
  public:
    static constexpr const char* kTypeName = "ScaleTween";
    Vec3 to{1, 1, 1};
    double delay = 0;
    double duration = 0;
    Ease curve = Ease::OutElastic;
    double elapsed = 0;
    bool running() const { return elapsed < delay + duration; }
    void onUpdate() override;
    static void bind(ClassBuilder<ScaleTween>& b);
};

// Sets the object's scale to zero and grows it back to the scale it has now
// (or the one a running tween of it was heading for).
void scaleIn(Object& obj, double delay, double speed, Ease curve = Ease::OutElastic);

}  // namespace ll
