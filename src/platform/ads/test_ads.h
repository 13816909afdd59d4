// The test advertisements: a provider that behaves as an advertising SDK
// does with its published sample identifiers, drawn in the app's own window.
//
// A load takes a short while of real time (loadDelay) and then fills or fails
// with "No fill." (fillRate), or fails with "Network error." when the device
// is offline. A shown advertisement opens at the next frame over everything
// (a canvas of its own, laid out in scenes/parts/test_ads.json) and holds the
// screen until its close control or the back key ends it:
//   - the interstitial: a labelled test card with a call to action;
//   - the rewarded video: a countdown of videoSeconds; the reward is granted
//     when it reaches zero, a close before that grants nothing;
//   - the second network's default placement: its own labelled card; it
//     loads by itself when the provider starts and again after each show;
//   - the banner: a labelled strip at its position once loaded;
//   - native advertisements: test texts for a screen to lay out.
// A share of shows can be made to fail (showFailRate). Every setting can be
// changed per format while the app runs (the driver's "ads" command).
#pragma once

#include "platform/ads/ads.h"
#include "platform/core/object.h"

#include <array>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace ll {

class Settings;

enum class AdFormat { Interstitial, Rewarded, Banner, Native, Second };
inline constexpr int kAdFormats = 5;
const char* adFormatName(AdFormat f);
std::optional<AdFormat> adFormatByName(std::string_view name);

struct TestAdBehaviour {
    double fillRate = 1;      // share of loads that fill, 0 to 1
    double loadDelay = 1;     // seconds of real time a load takes
    double showFailRate = 0;  // share of shows that fail, 0 to 1
};

class TestAdProvider : public AdProvider {
  public:
    // Reads ads.fillRate, ads.loadDelay, ads.showFailRate and ads.videoSeconds;
    // a value that is not a number in range is logged and left at its default.
    explicit TestAdProvider(const Settings& settings);
    ~TestAdProvider() override;

    const char* name() const override { return "test"; }
    void initialize(const std::string& appId) override;
    void setiOSAppPauseOnBackground(bool pause) override { pauseOnBackground_ = pause; }
    std::shared_ptr<InterstitialAd> createInterstitial(const std::string& unitId) override;
    std::shared_ptr<RewardedAd> createRewarded(const std::string& unitId) override;
    std::shared_ptr<BannerView> createBanner(const std::string& unitId, AdSize size,
                                             AdPosition position) override;
    std::shared_ptr<AdLoader> createNativeLoader(const std::string& unitId) override;
    SecondAdNetwork& secondNetwork() override;
    bool holdsScreen() const override;

    TestAdBehaviour& behaviour(AdFormat f) { return behaviour_[static_cast<int>(f)]; }
    double videoSeconds = 5;
    // What the app's one rewarded placement grants: 30 more seconds on a
    // driving level's clock, so the video promises what the learner gets.
    Reward reward{"seconds", 30};

    // The full-screen format on screen ("interstitial", "rewarded", "second"), or empty.
    std::string showing() const;
    // Seconds left of the rewarded video on screen; 0 once it has completed.
    double videoLeft() const;
    // Whether an advertisement of the format is loaded and not yet shown.
    bool loaded(AdFormat f) const;
    bool initialized() const { return initialized_; }
    bool pauseOnBackground() const { return pauseOnBackground_; }

    struct Ad;  // one advertisement's state; the public kinds wrap it

  protected:
    void update(Engine& engine, double realDt) override;

  private:
    friend struct Ad;
    void startLoad(Ad& ad);
    void requestShow(Ad& ad);
    void open(Engine& engine, Ad& ad);
    void closeScreen();
    void clickScreen();
    void clickBanner();
    void placeBanner(Engine& engine);
    bool draw(double share);
    Object* overlay(Engine& engine);
    Object* part(const char* path) const;
    void setText(const char* path, const std::string& text) const;
    void updateVideo();

    std::array<TestAdBehaviour, kAdFormats> behaviour_{};
    std::vector<std::weak_ptr<Ad>> ads_;
    std::shared_ptr<Ad> second_;
    std::shared_ptr<SecondAdNetwork> secondFace_;
    std::weak_ptr<Ad> opening_, screen_, banner_;
    bool bannerPlaced_ = false;
    Ref<Object> overlay_;
    double now_ = 0;
    double videoStart_ = 0;
    bool rewardGiven_ = false;
    bool initialized_ = false;
    bool pauseOnBackground_ = false;
    bool offline_ = false;
    std::mt19937_64 rng_;
};

}  // namespace ll
