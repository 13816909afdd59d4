// The advertising manager: the one place screens ask for full-screen
// advertisements. It lives for the whole run and carries the two navigation
// hints between screens. It keeps one interstitial and one rewarded video
// loading or loaded; each show call returns at once and reads the switches
// of the remote configuration record at the moment it runs, choosing between
// the SDK's interstitial, the second ad network and the our-app interstitial
// (the fallback whenever the paid choice has nothing to show).
//
// A failed load is only logged: that format stays unavailable until the
// manager starts again. An earned reward gives the running driving level 30
// more seconds.
#pragma once

#include "monetization/AdIds.h"
#include "platform/ads/ads.h"
#include "platform/core/script.h"
#include "platform/ui/widgets.h"

#include <memory>
#include <string>

class AdsManager : public ll::Script {
  public:
    std::shared_ptr<ll::BannerView> bannerView;
    std::shared_ptr<ll::InterstitialAd> interstitial;
    std::shared_ptr<ll::RewardedAd> rewardedAd;
    bool isGoogleAdMob = true;
    AppIds appIds;
    InterstitialAdIds interstitialAdIds;
    BannerAdIds bannerAdIds;
    NativeAdIds nativeAdIds;
    RewardVideoAdIds rewardVideoAdIds;
    bool nativeAdLoaded = false;
    std::shared_ptr<const ll::UnifiedNativeAd> nativeAd;
    ll::Ref<ll::Text> error;
    static ll::Ref<AdsManager> adsManager;
    ll::Ref<ll::Object> ourAd;
    ll::Ref<ll::Button> adButton;
    bool fromLevelCompleted = false;
    bool from7LevelCompleted = false;

    void onCreate() override;
    void onStart() override;

    void ShowInterstitialOnLaunch();
    void ShowRotationPolicyInterstitialAd();
    void ShowRewardedAd();
    void CreateAndLoadRewardedAd();
    ll::AdRequest CreateAdRequest();
    void RequestBanner(ll::AdSize size, ll::AdPosition position);
    void CloseOurAppInterstitial();
    void OurInterstitialOnClick();

    void HandleInterstitialLoaded();
    void HandleInterstitialFailedToLoad(const std::string& message);
    void HandleInterstitialOpened();
    void HandleInterstitialClosed();
    void HandleInterstitialLeftApplication();
    void HandleAdLoaded();
    void HandleAdFailedToLoad(const std::string& message);
    void HandleAdOpened();
    void HandleAdClosed();
    void HandleAdLeftApplication();
    void HandleRewardedAdLoaded();
    void HandleRewardedAdFailedToLoad(const std::string& message);
    void HandleRewardedAdOpening();
    void HandleRewardedAdFailedToShow(const std::string& message);
    void HandleRewardedAdClosed();
    void HandleUserEarnedReward(const ll::Reward& args);
    void HandleUnifiedNativeAdLoaded(std::shared_ptr<const ll::UnifiedNativeAd> ad);

    static void bind(ll::ClassBuilder<AdsManager>& b);

  private:
    void RequestInterstitial();
    void ShowInterstitial();
    void RequestNativeAd();
    ll::Routine ShowOurInterstitialAd();
    void ShowSecondNetwork();
    void resumeGameTimeUnlessPopup();
    bool started_ = false;
    std::string appLink;
    std::shared_ptr<ll::AdLoader> nativeLoader_;  // kept while it loads
};
