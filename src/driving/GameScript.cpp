#include "driving/GameScript.h"

#include "common/Constants.h"
#include "common/PrefKeys.h"
#include "driving/Autopilot.h"
#include "driving/ExamRecord.h"
#include "driving/Examiner.h"
#include "driving/Results.h"
#include "monetization/AdsManager.h"
#include "platform/core/prefs.h"
#include "platform/core/scenes.h"
#include "platform/core/time.h"
#include "platform/input/input.h"

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <cmath>

ll::Ref<GameScript> GameScript::instance;

namespace {
constexpr std::array<float, 8> kTimeLimits{30, 30, 25, 45, 120, 45, 60, 300};

void show(const ll::Ref<ll::Object>& o, bool on) {
    if (auto* obj = o.get()) obj->setActive(on);
}
}  // namespace

float GameScript::timeLimit(int track) {
    return kTimeLimits.at(static_cast<std::size_t>(track));
}

void GameScript::onStart() {
    instance = selfRef<GameScript>();
    int track = ll::prefs().getInt(PrefKeys::SelectedTrack);
    if (track >= 0 && track <= 7) timer = timeLimit(track);
    // The intro popup starts first and freezes time; the test drive has no
    // popup, so the scale set here is the one that stays.
    if (track == 7) ll::time().setTimeScale(1);
    if (auto* ads = AdsManager::adsManager.get()) ads->ShowRotationPolicyInterstitialAd();
}

void GameScript::onUpdate() {
    if (ll::input().backKeyDown()) {
        ll::Object* p = settingPnl.get();
        if (!(p && p->activeInHierarchy())) Pause();
    }
    if (timer >= 0 && canCount) {
        timer -= static_cast<float>(ll::time().deltaTime());
        showRemaining();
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

// Minutes are the remaining time cut to whole seconds, divided by 60;
// seconds the remainder rounded half away from zero. Where that rounding
// reaches 60 (59.5 s to 60 s left, and likewise below each whole minute) the
// label carries it into the minutes and shows 01:00, never 00:60. In the one
// frame in which the time has just gone below zero it shows 00:00.
void GameScript::showRemaining() {
    const double left = timer > 0 ? timer : 0.0;
    long long minutes = static_cast<long long>(std::trunc(left)) / 60;
    long long seconds = std::llround(std::fmod(left, 60.0));
    if (seconds >= 60) {
        seconds -= 60;
        ++minutes;
    }
    Minits = std::to_string(minutes);
    Seconds = fmt::format("{:02}", seconds);
    if (auto* t = timerTextUI.get()) t->text = "0" + Minits + ":" + Seconds;
}

// The intro popup lies over the level on a canvas of its own; a pause taken
// while it shows (the back key) puts it away so the pause panel is what the
// learner sees, and Resume brings it back with time still frozen.
ll::Object* GameScript::introPanel() {
    ll::Object* popup = ll::scenes().find("popup");
    auto* intro = popup ? popup->getComponent<LevelPopUpScript>() : nullptr;
    ll::Object* panel = intro ? intro->panel.get() : nullptr;
    return panel;
}

double GameScript::drivenSeconds() const {
    const int track = ll::prefs().getInt(PrefKeys::SelectedTrack);
    if (track < 0 || track > 7) return 0;
    // The extension sets the clock to kExtraSeconds when it had run out.
    const double allowed = timeLimit(track) + (showonce ? kExtraSeconds : 0.0);
    return std::max(0.0, allowed - std::max(0.0f, timer));
}

void GameScript::Pause() {
    if (ll::Object* intro = introPanel(); intro && intro->activeSelf()) {
        intro->setActive(false);
        introHidden_ = true;
    }
    show(settingPnl, true);
    show(pause, false);
    show(controls, false);
    ll::time().setTimeScale(0);
}

void GameScript::Resume() {
    show(settingPnl, false);
    show(pause, true);
    show(controls, true);
    if (introHidden_) {
        introHidden_ = false;
        if (ll::Object* intro = introPanel()) {
            intro->setActive(true);
            return;  // the intro holds time until it is closed
        }
    }
    ll::time().setTimeScale(1);
}

void GameScript::Restart() {
    ll::scenes().load(Constants::GAMESCENE);
}

void GameScript::Home() {
    ll::scenes().load(Constants::HOMESCENE);
    if (auto* ads = AdsManager::adsManager.get()) ads->ShowRotationPolicyInterstitialAd();
}

void GameScript::TimesupWatchButton() {
    AdsManager* ads = AdsManager::adsManager.get();
    if (ads && ads->rewardedAd && ads->rewardedAd->isLoaded() && !showonce) {
        showonce = true;
        ads->ShowRewardedAd();
    } else {
        LevelFailed();
    }
}

void GameScript::TimesupCloseButton() {
    show(TimesUpPnl, false);
    ll::time().setTimeScale(1);
    LevelFailed();
}

void GameScript::TimesUp() {
    show(TimesUpPnl, true);
}

void GameScript::LevelCompleted() {
    ll::scenes().load(Constants::LEVELCOMPLETEDSCENE);
}

void GameScript::LevelFailed() {
    if (Autopilot::demonstrating()) return Restart();
    if (Examiner* examiner = Examiner::instance.get())
        examRecord().finish(false, examiner->drivenSeconds());
    ll::scenes().load(Constants::LEVELFAILEDSCENE);
}

void GameScript::bind(ll::ClassBuilder<GameScript>& b) {
    b.field("settingPnl", &GameScript::settingPnl)
        .field("TimesUpPnl", &GameScript::TimesUpPnl)
        .field("controls", &GameScript::controls)
        .field("pause", &GameScript::pause)
        .field("timerTextUI", &GameScript::timerTextUI)
        .field("timer", &GameScript::timer)
        .field("canCount", &GameScript::canCount)
        .field("doOnce", &GameScript::doOnce)
        .field("Minits", &GameScript::Minits)
        .field("Seconds", &GameScript::Seconds)
        .field("showonce", &GameScript::showonce)
        .op("Pause", &GameScript::Pause)
        .op("Resume", &GameScript::Resume)
        .op("Restart", &GameScript::Restart)
        .op("Home", &GameScript::Home)
        .op("TimesupWatchButton", &GameScript::TimesupWatchButton)
        .op("TimesupCloseButton", &GameScript::TimesupCloseButton)
        .op("TimesUp", &GameScript::TimesUp)
        .op("LevelCompleted", &GameScript::LevelCompleted)
        .op("LevelFailed", &GameScript::LevelFailed);
}
