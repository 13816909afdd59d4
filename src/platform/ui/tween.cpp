#include "platform/ui/tween.h"

#include "platform/core/time.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ll {

float ease(Ease curve, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (curve) {
        case Ease::Linear:
            return t;
        case Ease::OutElastic: {
            if (t <= 0) return 0;
            if (t >= 1) return 1;
            constexpr float period = 0.3f;
            constexpr float shift = period / 4;
            return std::pow(2.0f, -10 * t) *
                       std::sin((t - shift) * 2 * std::numbers::pi_v<float> / period) +
                   1;
        }
    }
    return t;
}

void ScaleTween::onUpdate() {
    if (!running()) return;
    elapsed += time().deltaTime();
    float t = duration > 0 ? static_cast<float>((elapsed - delay) / duration) : 1.0f;
    if (elapsed < delay) t = 0;
    object().transform().scale = to * ease(curve, t);
}

void ScaleTween::bind(ClassBuilder<ScaleTween>& b) {
    b.field("to", &ScaleTween::to)
        .field("delay", &ScaleTween::delay)
        .field("duration", &ScaleTween::duration)
        .field("elapsed", &ScaleTween::elapsed);
}

void scaleIn(Object& obj, double delay, double speed, Ease curve) {
    auto* tween = obj.getComponent<ScaleTween>();
    Vec3 to = tween && tween->running() ? tween->to : obj.transform().scale;
    if (!tween) {
        const ClassInfo* info = Registry::instance().find(ScaleTween::kTypeName);
        if (!info) return;
        tween = static_cast<ScaleTween*>(obj.addComponent(info->make()));
    }
    tween->to = to;
    tween->delay = delay;
    tween->duration = speed > 0 ? to.length() / speed : 0;
    tween->curve = curve;
    tween->elapsed = 0;
    obj.transform().scale = {0, 0, 0};
}

}  // namespace ll
