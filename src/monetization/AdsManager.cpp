#include "monetization/AdsManager.h"

#include "common/Constants.h"
#include "driving/GameScript.h"
#include "monetization/FirebaseManager.h"
#include "platform/app/app.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"
#include "platform/core/scenes.h"
#include "platform/core/settings.h"
#include "platform/core/strings.h"
#include "platform/core/time.h"
#include "platform/net/web.h"
#include "platform/render/pictures.h"

#include <fmt/format.h>

ll::Ref<AdsManager> AdsManager::adsManager;

namespace {

FirebaseDBConfig* config() {
    auto* fm = FirebaseManager::instance.get();
    return fm ? &fm->firbaseConfig : nullptr;
}

// A listener that reaches the manager only while it exists.
template <class Fn>
auto to(const ll::Ref<AdsManager>& self, Fn fn) {
    return [self, fn](auto&&... args) {
        if (auto* m = self.get()) (m->*fn)(args...);
    };
}

}  // namespace

void AdsManager::onCreate() {
    // Real identifiers may come with the app's settings; the layout's stay otherwise.
    auto& s = ll::settings();
    appIds.android = s.getOr("ads.appId", appIds.android);
    interstitialAdIds.android = s.getOr("ads.interstitialId", interstitialAdIds.android);
    rewardVideoAdIds.android = s.getOr("ads.rewardedId", rewardVideoAdIds.android);
    bannerAdIds.android = s.getOr("ads.bannerId", bannerAdIds.android);
    nativeAdIds.android = s.getOr("ads.nativeId", nativeAdIds.android);
}

void AdsManager::onStart() {
    if (started_) return;
    started_ = true;
    ll::time().setTimeScale(1);
    adsManager = selfRef<AdsManager>();
    ll::scenes().dontDestroyOnLoad(object());
    ll::ads().initialize(appIds.android);
    ll::ads().setiOSAppPauseOnBackground(true);
    CreateAndLoadRewardedAd();
    RequestInterstitial();
}

ll::AdRequest AdsManager::CreateAdRequest() {
    return ll::AdRequest::Builder().build();
}

void AdsManager::CreateAndLoadRewardedAd() {
    rewardedAd = ll::ads().createRewarded(rewardVideoAdIds.android);
    auto self = selfRef<AdsManager>();
    rewardedAd->onAdLoaded.add(to(self, &AdsManager::HandleRewardedAdLoaded));
    rewardedAd->onAdFailedToLoad.add(to(self, &AdsManager::HandleRewardedAdFailedToLoad));
    rewardedAd->onAdOpening.add(to(self, &AdsManager::HandleRewardedAdOpening));
    rewardedAd->onAdFailedToShow.add(to(self, &AdsManager::HandleRewardedAdFailedToShow));
    rewardedAd->onUserEarnedReward.add(to(self, &AdsManager::HandleUserEarnedReward));
    rewardedAd->onAdClosed.add(to(self, &AdsManager::HandleRewardedAdClosed));
    rewardedAd->loadAd(CreateAdRequest());
}

void AdsManager::RequestInterstitial() {
    if (interstitial) interstitial->destroy();
    interstitial = ll::ads().createInterstitial(interstitialAdIds.android);
    auto self = selfRef<AdsManager>();
    interstitial->onAdLoaded.add(to(self, &AdsManager::HandleInterstitialLoaded));
    interstitial->onAdFailedToLoad.add(to(self, &AdsManager::HandleInterstitialFailedToLoad));
    interstitial->onAdOpening.add(to(self, &AdsManager::HandleInterstitialOpened));
    interstitial->onAdClosed.add(to(self, &AdsManager::HandleInterstitialClosed));
    interstitial->onAdLeavingApplication.add(
        to(self, &AdsManager::HandleInterstitialLeftApplication));
    interstitial->loadAd(CreateAdRequest());
}

void AdsManager::RequestBanner(ll::AdSize size, ll::AdPosition position) {
    if (bannerView) bannerView->destroy();
    bannerView = ll::ads().createBanner(bannerAdIds.android, size, position);
    auto self = selfRef<AdsManager>();
    bannerView->onAdLoaded.add(to(self, &AdsManager::HandleAdLoaded));
    bannerView->onAdFailedToLoad.add(to(self, &AdsManager::HandleAdFailedToLoad));
    bannerView->onAdOpening.add(to(self, &AdsManager::HandleAdOpened));
    bannerView->onAdClosed.add(to(self, &AdsManager::HandleAdClosed));
    bannerView->onAdLeavingApplication.add(to(self, &AdsManager::HandleAdLeftApplication));
    auto* c = config();
    if (c && isSwitchOn(c->enableBannerAd)) bannerView->loadAd(CreateAdRequest());
}

void AdsManager::RequestNativeAd() {
    nativeLoader_ = ll::AdLoader::Builder(nativeAdIds.android).forUnifiedNativeAd().build();
    nativeLoader_->onUnifiedNativeAdLoaded.add(
        to(selfRef<AdsManager>(), &AdsManager::HandleUnifiedNativeAdLoaded));
    nativeLoader_->loadAd(ll::AdRequest::Builder().build());
}

void AdsManager::ShowInterstitial() {
    auto* c = config();
    if (!c || !isSwitchOn(c->enableInterstitials)) return;
    if (interstitial && interstitial->isLoaded()) {
        interstitial->show();
        return;
    }
    startRoutine("ShowOurInterstitialAd", ShowOurInterstitialAd());
}

void AdsManager::ShowSecondNetwork() {
    if (ll::ads().secondNetwork().isReady()) {
        ll::ads().secondNetwork().show();
        return;
    }
    startRoutine("ShowOurInterstitialAd", ShowOurInterstitialAd());
}

void AdsManager::ShowRotationPolicyInterstitialAd() {
    auto* c = config();
    if (!c || !isSwitchOn(c->enableInterstitials) ||
        !isSwitchOn(c->enableInterstitialOnLevelSelection))
        return;
    if (isSwitchOn(c->enableRotationAdsPolicy)) {
        if (isGoogleAdMob) {
            ShowSecondNetwork();
            isGoogleAdMob = false;
        } else {
            ShowInterstitial();
            isGoogleAdMob = true;
        }
    } else if (isSwitchOn(c->enableUnityAds)) {
        ShowSecondNetwork();
    } else {
        ShowInterstitial();
    }
}

void AdsManager::ShowInterstitialOnLaunch() {
    auto* c = config();
    if (!c || !isSwitchOn(c->enableInterstitials) || !isSwitchOn(c->interstitialOnLaunch)) return;
    if (isSwitchOn(c->enableRotationAdsPolicy)) {
        ShowInterstitial();
        isGoogleAdMob = true;
    } else if (isSwitchOn(c->enableUnityAds)) {
        ShowSecondNetwork();
    } else {
        ShowInterstitial();
    }
    c->interstitialOnLaunch = "false";
}

void AdsManager::ShowRewardedAd() {
    if (rewardedAd && rewardedAd->isLoaded()) {
        rewardedAd->show();
        return;
    }
    ll::logInfo("Rewarded ad is not ready yet");
}

// ---- event handlers -------------------------------------------------------------

void AdsManager::HandleInterstitialLoaded() {
    ll::logInfo("HandleInterstitialLoaded event received");
}
void AdsManager::HandleInterstitialFailedToLoad(const std::string& message) {
    ll::logInfo("HandleInterstitialFailedToLoad event received with message: " + message);
}
void AdsManager::HandleInterstitialOpened() {
    ll::logInfo("HandleInterstitialOpened event received");
}
void AdsManager::HandleInterstitialClosed() {
    ll::logInfo("HandleInterstitialClosed event received");
    RequestInterstitial();
}
void AdsManager::HandleInterstitialLeftApplication() {
    ll::logInfo("HandleInterstitialLeftApplication event received");
}

void AdsManager::HandleAdLoaded() {
    ll::logInfo("HandleAdLoaded event received");
}
void AdsManager::HandleAdFailedToLoad(const std::string& message) {
    ll::logInfo("HandleFailedToReceiveAd event received with message: " + message);
}
void AdsManager::HandleAdOpened() {
    ll::logInfo("HandleAdOpened event received");
}
void AdsManager::HandleAdClosed() {
    ll::logInfo("HandleAdClosed event received");
}
void AdsManager::HandleAdLeftApplication() {
    ll::logInfo("HandleAdLeftApplication event received");
}

void AdsManager::HandleRewardedAdLoaded() {
    ll::logInfo("HandleRewardedAdLoaded event received");
}
void AdsManager::HandleRewardedAdFailedToLoad(const std::string& message) {
    ll::logInfo("HandleRewardedAdFailedToLoad event received with message: " + message);
}
void AdsManager::HandleRewardedAdOpening() {
    ll::logInfo("HandleRewardedAdOpening event received");
}
void AdsManager::HandleRewardedAdFailedToShow(const std::string& message) {
    ll::logInfo("HandleRewardedAdFailedToShow event received with message: " + message);
}
void AdsManager::HandleRewardedAdClosed() {
    ll::logInfo("HandleRewardedAdClosed event received");
    CreateAndLoadRewardedAd();
}

void AdsManager::HandleUserEarnedReward(const ll::Reward& args) {
    std::string type = args.type;
    double amount = args.amount;
    ll::time().setTimeScale(1);
    if (GameScript* level = GameScript::instance.get()) {
        level->timer = 30;
        level->canCount = true;
        level->doOnce = false;
        if (auto* panel = level->TimesUpPnl.get()) panel->setActive(false);
    }
    ll::logInfo(fmt::format("HandleRewardedAdRewarded event received for {} {}", amount, type));
}

void AdsManager::HandleUnifiedNativeAdLoaded(std::shared_ptr<const ll::UnifiedNativeAd> ad) {
    ll::logInfo("Unified Native ad loaded.");
    nativeAd = std::move(ad);
    nativeAdLoaded = true;
    if (auto* t = error.get()) t->text = ll::tr("ads.loaded");
}

// ---- the our-app interstitial ---------------------------------------------------

ll::Routine AdsManager::ShowOurInterstitialAd() {
    auto* fm = FirebaseManager::instance.get();
    if (!fm || fm->ourAppInterstitialsList.empty()) co_return;
    // The list is rebuilt each run while the position is kept, so it can
    // point past today's end: the round then starts again at the first entry.
    int stored = ll::prefs().getInt(Constants::OURADDTOSHOW, 0);
    std::size_t count = fm->ourAppInterstitialsList.size();
    int position = stored >= 0 && static_cast<std::size_t>(stored) < count ? stored : 0;
    OurAppInterstitials entry = fm->ourAppInterstitialsList[static_cast<std::size_t>(position)];
    appLink = entry.link;
    auto request = ll::web().getImage(entry.icon);
    ll::WebRequest* r = request.get();
    auto ended = [r] { return r->done(); };
    co_await ll::waitUntil(ended);
    if (request->isNetworkError() || request->isHttpError()) {
        ll::logInfo("Our-app interstitial: " + request->error());
        if (auto* panel = ourAd.get()) panel->setActive(false);
        co_return;
    }
    if (auto* panel = ourAd.get()) panel->setActive(true);
    ll::time().setTimeScale(0);
    ll::prefs().setInt(Constants::OURADDTOSHOW,
                       position < Constants::TOTALOURADCOUNT ? position + 1 : 0);
    if (auto* button = adButton.get())
        if (auto* image = button->object().getComponent<ll::Image>())
            image->sprite.name = ll::storeRuntimePicture("OurAppInterstitial", request->text());
}

void AdsManager::resumeGameTimeUnlessPopup() {
    if (ll::scenes().activeSceneName() != Constants::GAMESCENE) {
        ll::time().setTimeScale(1);
        return;
    }
    ll::Object* popup = ll::scenes().find("popup");
    ll::Object* first = popup && popup->childCount() > 0 ? popup->child(0) : nullptr;
    if (!first || !first->activeInHierarchy()) ll::time().setTimeScale(1);
}

void AdsManager::CloseOurAppInterstitial() {
    if (auto* panel = ourAd.get()) panel->setActive(false);
    resumeGameTimeUnlessPopup();
}

void AdsManager::OurInterstitialOnClick() {
    if (appLink.empty())
        ll::logInfo("Our-app interstitial: the entry has no link");
    else
        ll::app().openUrl(appLink);
    resumeGameTimeUnlessPopup();
    if (auto* panel = ourAd.get()) panel->setActive(false);
}

void AdsManager::bind(ll::ClassBuilder<AdsManager>& b) {
    b.field("isGoogleAdMob", &AdsManager::isGoogleAdMob)
        .field("appIds", &AdsManager::appIds)
        .field("interstitialAdIds", &AdsManager::interstitialAdIds)
        .field("bannerAdIds", &AdsManager::bannerAdIds)
        .field("nativeAdIds", &AdsManager::nativeAdIds)
        .field("rewardVideoAdIds", &AdsManager::rewardVideoAdIds)
        .field("nativeAdLoaded", &AdsManager::nativeAdLoaded)
        .field("error", &AdsManager::error)
        .field("ourAd", &AdsManager::ourAd)
        .field("adButton", &AdsManager::adButton)
        .field("fromLevelCompleted", &AdsManager::fromLevelCompleted)
        .field("from7LevelCompleted", &AdsManager::from7LevelCompleted)
        .op("ShowInterstitialOnLaunch", &AdsManager::ShowInterstitialOnLaunch)
        .op("ShowRotationPolicyInterstitialAd", &AdsManager::ShowRotationPolicyInterstitialAd)
        .op("ShowRewardedAd", &AdsManager::ShowRewardedAd)
        .op("CreateAndLoadRewardedAd", &AdsManager::CreateAndLoadRewardedAd)
        .op("RequestNativeAd", &AdsManager::RequestNativeAd)
        .op("CloseOurAppInterstitial", &AdsManager::CloseOurAppInterstitial)
        .op("OurInterstitialOnClick", &AdsManager::OurInterstitialOnClick)
        .routine("ShowOurInterstitialAd", &AdsManager::ShowOurInterstitialAd);
}
