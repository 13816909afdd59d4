// The advertising manager: the one place screens ask for full-screen
// advertisements. It lives for the whole run and carries the two navigation
// hints between screens. Every show call returns at once; the switches of the
// remote configuration record are read at the moment of each call.
#pragma once

#include "platform/core/script.h"
#include "platform/ui/widgets.h"

#include <string>

// What a screen can see of a rewarded advertisement.
class RewardedAd {
  public:
    bool IsLoaded() const { return loaded; }
    bool loaded = false;
};

class AdsManager : public ll::Script {
  public:
    static ll::Ref<AdsManager> adsManager;

    bool isGoogleAdMob = true;
    bool fromLevelCompleted = false;
    bool from7LevelCompleted = false;
    bool nativeAdLoaded = false;
    RewardedAd rewardedAd;
    ll::Ref<ll::Object> ourAd;
    ll::Ref<ll::Button> adButton;
    ll::Ref<ll::Text> error;

    void onStart() override;

    void ShowInterstitialOnLaunch();
    void ShowRotationPolicyInterstitialAd();
    void ShowRewardedAd();
    void CloseOurAppInterstitial();
    void OurInterstitialOnClick();

    static void bind(ll::ClassBuilder<AdsManager>& b);

  private:
    void ShowInterstitial();
    void ShowSecondNetwork();
    ll::Routine ShowOurInterstitialAd();
    void resumeGameTimeUnlessPopup();
    bool interstitialLoaded() const { return false; }  // no advertising network is linked yet
    bool secondNetworkReady() const { return false; }
    bool started_ = false;
    std::string appLink;
};
