#include "driving/GameScript.h"

#include "common/Constants.h"
#include "monetization/AdsManager.h"
#include "platform/core/scenes.h"
#include "platform/core/time.h"

#include <cmath>

ll::Ref<GameScript> GameScript::instance;

void GameScript::onStart() {
    instance = selfRef<GameScript>();
}

void GameScript::onUpdate() {
    if (timer >= 0 && canCount) {
        timer -= static_cast<float>(ll::time().deltaTime());
        // Minutes are cut, seconds rounded (halves away from zero); a rounded
        // 60 carries into the minutes, and the frame below zero reads 00:00.
        float shown = std::max(timer, 0.0f);
        int minutes = static_cast<int>(std::trunc(shown)) / 60;
        int seconds = static_cast<int>(std::round(std::fmod(shown, 60.0f)));
        if (seconds == 60) {
            seconds = 0;
            ++minutes;
        }
        Minits = std::to_string(minutes);
        Seconds = (seconds < 10 ? "0" : "") + std::to_string(seconds);
        if (auto* t = timerTextUI.get()) t->text = "0" + Minits + ":" + Seconds;
    } else if (timer <= 0 && !doOnce) {
        canCount = false;
        doOnce = true;
        if (auto* t = timerTextUI.get()) t->text = "00:00";
        timer = 0;
        if (showonce)
            LevelFailed();
        else
            TimesUp();
        ll::time().setTimeScale(0);
    }
}

void GameScript::TimesUp() {
    if (auto* p = TimesUpPnl.get()) p->setActive(true);
}

void GameScript::TimesupWatchButton() {
    AdsManager* ads = AdsManager::adsManager.get();
    if (ads && ads->rewardedAd && ads->rewardedAd->isLoaded() && !showonce) {
        showonce = true;
        ads->ShowRewardedAd();
        return;
    }
    LevelFailed();
}

void GameScript::TimesupCloseButton() {
    if (auto* p = TimesUpPnl.get()) p->setActive(false);
    ll::time().setTimeScale(1);
    LevelFailed();
}

void GameScript::LevelFailed() {
    ll::scenes().load(Constants::LEVELFAILEDSCENE);
}

void GameScript::bind(ll::ClassBuilder<GameScript>& b) {
    b.field("TimesUpPnl", &GameScript::TimesUpPnl)
        .field("timerTextUI", &GameScript::timerTextUI)
        .field("timer", &GameScript::timer)
        .field("canCount", &GameScript::canCount)
        .field("doOnce", &GameScript::doOnce)
        .field("Minits", &GameScript::Minits)
        .field("Seconds", &GameScript::Seconds)
        .field("showonce", &GameScript::showonce)
        .op("TimesupWatchButton", &GameScript::TimesupWatchButton)
        .op("TimesupCloseButton", &GameScript::TimesupCloseButton)
        .op("TimesUp", &GameScript::TimesUp)
        .op("LevelFailed", &GameScript::LevelFailed);
}
