// The level controller of a driving level: the time limit of the chosen
// track, the countdown and its label, pause and resume, the one rewarded
// extension at time-up, and every way out of the level. Lives on "Canvas".
//
// Every way of ending the level sets canCount = false and doOnce = true
// together, so a time-up can never follow a crash or a finish.
#pragma once

#include "platform/core/script.h"
#include "platform/ui/widgets.h"

#include <string>

class GameScript : public ll::Script {
  public:
    static ll::Ref<GameScript> instance;

    ll::Ref<ll::Object> settingPnl;
    ll::Ref<ll::Object> TimesUpPnl;
    ll::Ref<ll::Object> controls;
    ll::Ref<ll::Object> pause;
    ll::Ref<ll::Text> timerTextUI;
    float timer = 0;
    bool canCount = true;
    bool doOnce = false;
    std::string Minits;
    std::string Seconds;
    bool showonce = false;

    void onStart() override;
    void onUpdate() override;

    void Pause();
    void Resume();
    void Restart();
    void Home();
    void TimesupWatchButton();
    void TimesupCloseButton();
    void TimesUp();
    void LevelCompleted();
    void LevelFailed();

    // Game time driven so far: the time allowed (with the rewarded
    // extension, once it was granted) less the time left.
    double drivenSeconds() const;
    // Seconds of game time each track allows, indexed by track number.
    static float timeLimit(int track);
    // What the rewarded video gives: the clock set to this many seconds.
    static constexpr double kExtraSeconds = 30;
    static void bind(ll::ClassBuilder<GameScript>& b);

  private:
    void showRemaining();
    static ll::Object* introPanel();
    bool introHidden_ = false;  // the pause put the intro popup away
};
