#include "driving/SteeringSide.h"

#include "common/PrefKeys.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"

void SteeringSide::onStart() {
    const bool left =
        ll::prefs().getInt(PrefKeys::SteeringCheckLR, PrefKeys::SteeringCheckLRDefault) != 0;
    side = left ? "left" : "right";
    if (left) return;
    for (const std::string& name : mirrored) {
        ll::Object* o = object().findChild(name);
        if (!o) {
            ll::logInfo("SteeringSide: no control named " + name + " under " + object().path());
            continue;
        }
        ll::RectTransform& r = o->rect();
        const float min = r.anchorMin.x, max = r.anchorMax.x;
        r.anchorMin.x = 1 - max;
        r.anchorMax.x = 1 - min;
        r.pivot.x = 1 - r.pivot.x;
        r.anchoredPosition.x = -r.anchoredPosition.x;
    }
}

void SteeringSide::bind(ll::ClassBuilder<SteeringSide>& b) {
    b.field("mirrored", &SteeringSide::mirrored).field("side", &SteeringSide::side);
}
