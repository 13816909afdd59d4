// The level controller of a driving level ("GameScene"): the countdown of
// the remaining time, shown as minutes and seconds, and the time-up panel
// with its one rewarded extension per run. The advertising manager's reward
// reaches the running level through `instance`: it sets `timer` to 30 s,
// `canCount` true and `doOnce` false, and hides `TimesUpPnl`.
//
// Every way of ending the level sets `canCount` false and `doOnce` true
// together, so that a time-up cannot follow it.
#pragma once

#include "platform/core/script.h"
#include "platform/ui/widgets.h"

#include <string>

class GameScript : public ll::Script {
  public:
    ll::Ref<ll::Object> TimesUpPnl;
    ll::Ref<ll::Text> timerTextUI;
    float timer = 0;
    bool canCount = true;
    bool doOnce = false;
    std::string Minits;
    std::string Seconds;
    bool showonce = false;
    static ll::Ref<GameScript> instance;

    void onStart() override;
    void onUpdate() override;

    void TimesupWatchButton();
    void TimesupCloseButton();
    void TimesUp();
    void LevelFailed();

    static void bind(ll::ClassBuilder<GameScript>& b);
};
