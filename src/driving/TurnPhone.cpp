#include "driving/TurnPhone.h"

#include "driving/GameScript.h"
#include "platform/core/object.h"
#include "platform/core/time.h"

void TurnPhone::onUpdate() {
    // Upright exactly while the frame is laid out in portrait: this card's
    // canvas is the scene's portrait layout.
    const bool upright = ll::portraitLayout() && object().activeSelf();
    if (upright != shown_) show(upright);
}

void TurnPhone::show(bool on) {
    shown_ = on;
    if (on) {
        scaleBefore_ = ll::time().timeScale();
        ll::time().setTimeScale(0);
    } else {
        // A pause taken meanwhile (the back key) keeps the level still.
        auto* game = GameScript::instance.get();
        ll::Object* pausePanel = game ? game->settingPnl.get() : nullptr;
        if (!(pausePanel && pausePanel->activeSelf())) ll::time().setTimeScale(scaleBefore_);
    }
}

void TurnPhone::ContinueAnyway() {
    if (shown_) show(false);
    // The scene then has no portrait layout: the frame goes back to landscape.
    object().setActive(false);
}

void TurnPhone::bind(ll::ClassBuilder<TurnPhone>& b) {
    b.op("ContinueAnyway", &TurnPhone::ContinueAnyway);
}
