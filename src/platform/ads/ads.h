// Advertising: the four kinds of advertisement of an advertising SDK
// (interstitial, rewarded video, banner, native) and a second ad network's
// default placement, all made by one provider chosen with the setting
// ads.provider ("test": labelled test advertisements; "none": nothing ever
// fills).
//
// Scripts make advertisements through ll::ads() and listen to their events.
// Whatever thread a provider learns of a load, a show or a reward on, the
// event is handed to the main thread (post()) and raised there at the start
// of the next frame, before any script's frame hook, so handlers may touch
// game state freely. Events of one advertisement keep their order: a reward
// always comes before the close of its video.
//
// While a full-screen advertisement is up the app is in the background, as
// on a phone: frames draw and take input for the advertisement, but game
// time and the scripts stand still (Engine::frame).
#pragma once

#include "platform/core/event.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ll {

class Engine;
class Settings;

// A request for an advertisement. This app sends them empty: no keywords,
// no targeting, no extras.
struct AdRequest {
    class Builder {
      public:
        AdRequest build() const { return {}; }
    };
};

// What a rewarded video grants: a type such as "coins" and an amount.
struct Reward {
    std::string type;
    double amount = 0;
};

// Banner sizes in density-independent pixels.
struct AdSize {
    int width = 320, height = 50;
    static AdSize banner() { return {320, 50}; }
    static AdSize largeBanner() { return {320, 100}; }
    static AdSize mediumRectangle() { return {300, 250}; }
    static AdSize leaderboard() { return {728, 90}; }
    friend bool operator==(AdSize, AdSize) = default;
};

enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };

class InterstitialAd {
  public:
    virtual ~InterstitialAd() = default;
    Event<> onAdLoaded;
    Event<std::string> onAdFailedToLoad;  // the network's message
    Event<> onAdOpening;
    Event<> onAdClosed;
    Event<> onAdLeavingApplication;

    virtual void loadAd(const AdRequest& request) = 0;
    virtual bool isLoaded() const = 0;
    // Opens the loaded advertisement over the screen; nothing when none is loaded.
    virtual void show() = 0;
    // Frees it; no event follows.
    virtual void destroy() = 0;
};

class RewardedAd {
  public:
    virtual ~RewardedAd() = default;
    Event<> onAdLoaded;
    Event<std::string> onAdFailedToLoad;
    Event<> onAdOpening;
    Event<std::string> onAdFailedToShow;
    Event<Reward> onUserEarnedReward;
    Event<> onAdClosed;

    virtual void loadAd(const AdRequest& request) = 0;
    virtual bool isLoaded() const = 0;
    virtual void show() = 0;
};

class BannerView {
  public:
    virtual ~BannerView() = default;
    Event<> onAdLoaded;
    Event<std::string> onAdFailedToLoad;
    Event<> onAdOpening;
    Event<> onAdClosed;
    Event<> onAdLeavingApplication;

    // A loaded banner shows at its position until destroyed.
    virtual void loadAd(const AdRequest& request) = 0;
    virtual void destroy() = 0;
    virtual bool isShowing() const = 0;
};

// The parts of a native advertisement that a screen lays out itself.
struct UnifiedNativeAd {
    std::string headline, body, callToAction, advertiser;
    double starRating = 0;
};

// Loads native advertisements of one unit.
class AdLoader {
  public:
    class Builder {
      public:
        explicit Builder(std::string adUnitId) : unitId_(std::move(adUnitId)) {}
        Builder& forUnifiedNativeAd() {
            unified_ = true;
            return *this;
        }
        std::shared_ptr<AdLoader> build() const;

      private:
        std::string unitId_;
        bool unified_ = false;
    };
    virtual ~AdLoader() = default;
    Event<std::shared_ptr<const UnifiedNativeAd>> onUnifiedNativeAdLoaded;
    // A failed load raises nothing.
    virtual void loadAd(const AdRequest& request) = 0;
};

// The second ad network: one default placement, ready or not.
class SecondAdNetwork {
  public:
    virtual ~SecondAdNetwork() = default;
    virtual bool isReady() const = 0;
    virtual void show() = 0;
};

// Every advertisement that reached the screen, in order: what a user saw.
struct AdShow {
    std::string format;  // "interstitial", "rewarded", "banner", "native", "second"
    std::string unitId;
};

class AdProvider {
  public:
    virtual ~AdProvider() = default;
    virtual const char* name() const = 0;

    virtual void initialize(const std::string& appId) = 0;
    // On iOS, whether the app pauses while a full-screen advertisement is up.
    virtual void setiOSAppPauseOnBackground(bool pause) = 0;

    virtual std::shared_ptr<InterstitialAd> createInterstitial(const std::string& unitId) = 0;
    virtual std::shared_ptr<RewardedAd> createRewarded(const std::string& unitId) = 0;
    virtual std::shared_ptr<BannerView> createBanner(const std::string& unitId, AdSize size,
                                                     AdPosition position) = 0;
    virtual std::shared_ptr<AdLoader> createNativeLoader(const std::string& unitId) = 0;
    virtual SecondAdNetwork& secondNetwork() = 0;

    // Main thread, once per frame before the scripts: moves loads and shows
    // on by the frame's real time, then raises the events posted since.
    void frame(Engine& engine, double realDt);
    // True while a full-screen advertisement covers the app.
    virtual bool holdsScreen() const { return false; }

    // Any thread: runs `event` on the main thread at the next frame.
    void post(std::function<void()> event);

    const std::vector<AdShow>& shows() const { return shows_; }
    const std::string& appId() const { return appId_; }

  protected:
    virtual void update(Engine& engine, double realDt) = 0;
    void recordShow(std::string format, std::string unitId);
    std::string appId_;

  private:
    std::mutex mutex_;
    std::vector<std::function<void()>> posted_;
    std::vector<AdShow> shows_;
};

// Never fills: every load fails with "No fill.", the second network is never ready.
class NoAdProvider : public AdProvider {
  public:
    const char* name() const override { return "none"; }
    void initialize(const std::string& appId) override { appId_ = appId; }
    void setiOSAppPauseOnBackground(bool) override {}
    std::shared_ptr<InterstitialAd> createInterstitial(const std::string& unitId) override;
    std::shared_ptr<RewardedAd> createRewarded(const std::string& unitId) override;
    std::shared_ptr<BannerView> createBanner(const std::string& unitId, AdSize size,
                                             AdPosition position) override;
    std::shared_ptr<AdLoader> createNativeLoader(const std::string& unitId) override;
    SecondAdNetwork& secondNetwork() override;

  protected:
    void update(Engine&, double) override {}
};

// The provider the setting names; an unknown name logs an error and gives "none".
std::unique_ptr<AdProvider> makeAdProvider(const Settings& settings);

// The current engine's provider.
AdProvider& ads();

}  // namespace ll
