#include "monetization/AdsManager.h"

#include "monetization/FirebaseManager.h"
#include "platform/app/app.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"
#include "platform/core/scenes.h"
#include "platform/core/time.h"
#include "common/Constants.h"

ll::Ref<AdsManager> AdsManager::adsManager;

namespace {
FirebaseDBConfig* config() {
    auto* fm = FirebaseManager::instance.get();
    return fm ? &fm->firbaseConfig : nullptr;
}
}  // namespace

void AdsManager::onStart() {
    if (started_) return;
    started_ = true;
    ll::time().setTimeScale(1);
    adsManager = selfRef<AdsManager>();
    ll::scenes().dontDestroyOnLoad(object());
}

void AdsManager::ShowInterstitial() {
    auto* c = config();
    if (!c || !isSwitchOn(c->enableInterstitials)) return;
    if (interstitialLoaded()) {
        ll::logInfo("Showing the interstitial");
        return;
    }
    startRoutine("ShowOurInterstitialAd", ShowOurInterstitialAd());
}

void AdsManager::ShowSecondNetwork() {
    if (secondNetworkReady()) {
        ll::logInfo("Showing the second network's advertisement");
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
    if (rewardedAd.IsLoaded()) {
        ll::logInfo("Showing the rewarded advertisement");
        return;
    }
    ll::logInfo("Rewarded ad is not ready yet");
}

ll::Routine AdsManager::ShowOurInterstitialAd() {
    auto* fm = FirebaseManager::instance.get();
    if (!fm || fm->ourAppInterstitialsList.empty()) co_return;
    // Promoted-app images arrive with the remote configuration; until that
    // is linked the list stays empty and nothing is shown.
    ll::logInfo("Our-app interstitial: promotion images cannot be fetched in this build");
}

void AdsManager::resumeGameTimeUnlessPopup() {
    if (ll::scenes().activeSceneName() != Constants::GAMESCENE) {
        ll::time().setTimeScale(1);
        return;
    }
    ll::Object* popup = ll::scenes().find("popup");
    ll::Object* first = popup ? popup->child(0) : nullptr;
    if (!first || !first->activeInHierarchy()) ll::time().setTimeScale(1);
}

void AdsManager::CloseOurAppInterstitial() {
    if (auto* panel = ourAd.get()) panel->setActive(false);
    resumeGameTimeUnlessPopup();
}

void AdsManager::OurInterstitialOnClick() {
    if (!appLink.empty()) ll::app().openUrl(appLink);
    resumeGameTimeUnlessPopup();
    if (auto* panel = ourAd.get()) panel->setActive(false);
}

void AdsManager::bind(ll::ClassBuilder<AdsManager>& b) {
    b.field("isGoogleAdMob", &AdsManager::isGoogleAdMob)
        .field("fromLevelCompleted", &AdsManager::fromLevelCompleted)
        .field("from7LevelCompleted", &AdsManager::from7LevelCompleted)
        .field("nativeAdLoaded", &AdsManager::nativeAdLoaded)
        .field("ourAd", &AdsManager::ourAd)
        .field("adButton", &AdsManager::adButton)
        .field("error", &AdsManager::error)
        .op("ShowInterstitialOnLaunch", &AdsManager::ShowInterstitialOnLaunch)
        .op("ShowRotationPolicyInterstitialAd", &AdsManager::ShowRotationPolicyInterstitialAd)
        .op("ShowRewardedAd", &AdsManager::ShowRewardedAd)
        .op("CloseOurAppInterstitial", &AdsManager::CloseOurAppInterstitial)
        .op("OurInterstitialOnClick", &AdsManager::OurInterstitialOnClick)
        .routine("ShowOurInterstitialAd", &AdsManager::ShowOurInterstitialAd);
}
