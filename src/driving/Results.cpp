#include "driving/Results.h"

#include "common/Constants.h"
#include "common/PrefKeys.h"
#include "monetization/AdsManager.h"
#include "monetization/FirebaseManager.h"
#include "monetization/OurAppBannerScript.h"
#include "platform/app/app.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"
#include "platform/core/scenes.h"
#include "platform/core/strings.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "shell/RateUsScript.h"

namespace {
void goHomeWithAd() {
    ll::scenes().load(Constants::HOMESCENE);
    if (auto* ads = AdsManager::adsManager.get()) ads->ShowRotationPolicyInterstitialAd();
}
}  // namespace

void recordLevelCompleted() {
    auto& prefs = ll::prefs();
    const std::int32_t count =
        prefs.getInt(PrefKeys::LevelCompleted, PrefKeys::LevelCompletedDefault);
    const std::int32_t track = prefs.getInt(PrefKeys::SelectedTrack);
    // 64-bit sum: a stored INT32_MAX must not overflow the comparison.
    if (static_cast<long long>(track) + 1 >= count && count <= 8)
        prefs.setInt(PrefKeys::LevelCompleted, count + 1);
}

// ---- intro popup ------------------------------------------------------------

void LevelPopUpScript::onStart() {
    ll::time().setTimeScale(0);
    const int track = ll::prefs().getInt(PrefKeys::SelectedTrack);
    if (track > 6) return;
    if (auto* p = panel.get()) p->setActive(true);
    ll::time().setTimeScale(0);
    if (track >= 0 && static_cast<std::size_t>(track) < levelName.size())
        if (auto* i = img.get()) i->sprite = levelName[static_cast<std::size_t>(track)];
    ll::Object* all = tracks.get();
    ll::Object* mine = all && track >= 0 ? all->child(static_cast<std::size_t>(track)) : nullptr;
    if (auto* about = mine ? mine->getComponent<TrackInfo>() : nullptr) {
        if (auto* t = title.get())
            t->text = ll::tr("game.levelTitle",
                             {{"n", std::to_string(track + 1)}, {"title", about->title}});
        if (auto* t = info.get()) t->text = about->teaches;
    }
}

void TrackInfo::bind(ll::ClassBuilder<TrackInfo>& b) {
    b.field("title", &TrackInfo::title)
        .field("teaches", &TrackInfo::teaches)
        .field("criteria", &TrackInfo::criteria)
        .field("map", &TrackInfo::map)
        .field("mapSize", &TrackInfo::mapSize)
        .field("mapOrigin", &TrackInfo::mapOrigin)
        .field("mapOffset", &TrackInfo::mapOffset)
        .field("mapScale", &TrackInfo::mapScale)
        .field("mapTurned", &TrackInfo::mapTurned);
}

void LevelPopUpScript::close() {
    if (auto* p = panel.get()) p->setActive(false);
    ll::time().setTimeScale(1);
}

void LevelPopUpScript::bind(ll::ClassBuilder<LevelPopUpScript>& b) {
    b.field("panel", &LevelPopUpScript::panel)
        .field("img", &LevelPopUpScript::img)
        .field("levelName", &LevelPopUpScript::levelName)
        .field("tracks", &LevelPopUpScript::tracks)
        .field("title", &LevelPopUpScript::title)
        .field("info", &LevelPopUpScript::info)
        .op("close", &LevelPopUpScript::close);
}

// ---- next-track popup -------------------------------------------------------

void NextTrack::onStart() {
    if (auto* p = panel.get()) p->setActive(true);
    ll::time().setTimeScale(0);
}

void NextTrack::close() {
    if (auto* p = panel.get()) p->setActive(false);
    ll::time().setTimeScale(1);
    object().destroy();
}

void NextTrack::bind(ll::ClassBuilder<NextTrack>& b) {
    b.field("panel", &NextTrack::panel).op("close", &NextTrack::close);
}

// ---- level completed --------------------------------------------------------

void LevelCompletedScript::onStart() {
    startRoutine("ShowRate", ShowRate());
    FirebaseManager* fm = FirebaseManager::instance.get();
    if (!fm || fm->firbaseConfig.ourAppLink.empty()) {
        if (auto* b = BannerImageBtn.get()) b->setActive(false);
        fitCard();
        return;
    }
    startRoutine("OurBannerShow", OurBannerShow());
}

// However the button went (never configured, its link refused), the card
// closes up rather than keep an empty band at its foot.
void LevelCompletedScript::fitCard() {
    ll::Object* banner = BannerImageBtn.get();
    ll::Object* card = banner ? banner->parent() : nullptr;
    if (!card || !card->hasRect()) return;
    card->rect().sizeDelta.y = banner->activeSelf() ? kCardHeight : kCardHeight - kBannerRoom;
}

ll::Routine LevelCompletedScript::OurBannerShow() {
    return fillOurAppButton(*this, BannerImageBtn);
}

ll::Routine LevelCompletedScript::ShowRate() {
    co_await ll::wait(2.0);
    if (auto* rate = RateUsScript::instance.get()) rate->ShowRate();
}

void LevelCompletedScript::onUpdate() {
    fitCard();
    if (RateUsScript::closeOnBackKey()) return;
    if (ll::input().backKeyDown()) goHomeWithAd();
}

void LevelCompletedScript::Home() {
    goHomeWithAd();
}

void LevelCompletedScript::Retry() {
    ll::scenes().load(Constants::GAMESCENE);
}

void LevelCompletedScript::Next() {
    const int track = ll::prefs().getInt(PrefKeys::SelectedTrack);
    AdsManager* ads = AdsManager::adsManager.get();
    if (track <= 5) {
        if (ads) ads->fromLevelCompleted = true;
        ll::scenes().load(Constants::HOMESCENE);
    } else if (track == 6) {
        if (ads) ads->from7LevelCompleted = true;
        ll::scenes().load(Constants::HOMESCENE);
    } else if (track == 7) {
        ll::scenes().load(Constants::HOMESCENE);
    }
}

void LevelCompletedScript::OurAdLink() {
    FirebaseManager* fm = FirebaseManager::instance.get();
    if (!fm || fm->firbaseConfig.ourAppLink.empty() ||
        !ll::app().openUrl(fm->firbaseConfig.ourAppLink)) {
        ll::logInfo("Promoted app: no usable link is configured (setting promo.ourAppLink)");
        if (auto* b = BannerImageBtn.get()) b->setActive(false);
    }
}

void LevelCompletedScript::bind(ll::ClassBuilder<LevelCompletedScript>& b) {
    b.field("BannerImageBtn", &LevelCompletedScript::BannerImageBtn)
        .op("Home", &LevelCompletedScript::Home)
        .op("Retry", &LevelCompletedScript::Retry)
        .op("Next", &LevelCompletedScript::Next)
        .op("OurAdLink", &LevelCompletedScript::OurAdLink)
        .routine("ShowRate", &LevelCompletedScript::ShowRate)
        .routine("OurBannerShow", &LevelCompletedScript::OurBannerShow);
}

// ---- level failed -----------------------------------------------------------

void LevelFailed::onUpdate() {
    if (ll::input().backKeyDown()) goHomeWithAd();
}

void LevelFailed::Home() {
    goHomeWithAd();
}

void LevelFailed::Retry() {
    ll::scenes().load(Constants::GAMESCENE);
}

void LevelFailed::bind(ll::ClassBuilder<LevelFailed>& b) {
    b.op("Home", &LevelFailed::Home).op("Retry", &LevelFailed::Retry);
}
