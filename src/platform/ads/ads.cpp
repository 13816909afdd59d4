#include "platform/ads/ads.h"

#include "platform/ads/test_ads.h"
#include "platform/app/engine.h"
#include "platform/core/log.h"
#include "platform/core/settings.h"

namespace ll {

std::shared_ptr<AdLoader> AdLoader::Builder::build() const {
    if (!unified_) logWarning("Native ad loader built without an ad format; nothing will load");
    return ads().createNativeLoader(unitId_);
}

void AdProvider::post(std::function<void()> event) {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(event));
}

void AdProvider::frame(Engine& engine, double realDt) {
    update(engine, realDt);
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(mutex_);
        due.swap(posted_);
    }
    // A handler may post again (a reload after a close): that waits a frame.
    for (auto& e : due) e();
}

void AdProvider::recordShow(std::string format, std::string unitId) {
    logInfo("Ad shown: " + format + " " + unitId);
    shows_.push_back({std::move(format), std::move(unitId)});
}

// ---- none ---------------------------------------------------------------------

namespace {

constexpr const char* kNoFill = "No fill.";

class NoInterstitial : public InterstitialAd, public std::enable_shared_from_this<NoInterstitial> {
  public:
    void loadAd(const AdRequest&) override {
        ads().post([w = weak_from_this()] {
            if (auto a = w.lock(); a && !a->destroyed_) a->onAdFailedToLoad.invoke(kNoFill);
        });
    }
    bool isLoaded() const override { return false; }
    void show() override {}
    void destroy() override { destroyed_ = true; }

  private:
    bool destroyed_ = false;
};

class NoRewarded : public RewardedAd, public std::enable_shared_from_this<NoRewarded> {
  public:
    void loadAd(const AdRequest&) override {
        ads().post([w = weak_from_this()] {
            if (auto a = w.lock()) a->onAdFailedToLoad.invoke(kNoFill);
        });
    }
    bool isLoaded() const override { return false; }
    void show() override {}
};

class NoBanner : public BannerView, public std::enable_shared_from_this<NoBanner> {
  public:
    void loadAd(const AdRequest&) override {
        ads().post([w = weak_from_this()] {
            if (auto a = w.lock(); a && !a->destroyed_) a->onAdFailedToLoad.invoke(kNoFill);
        });
    }
    void destroy() override { destroyed_ = true; }
    bool isShowing() const override { return false; }

  private:
    bool destroyed_ = false;
};

class NoNativeLoader : public AdLoader {
  public:
    void loadAd(const AdRequest&) override {}
};

class NoSecondNetwork : public SecondAdNetwork {
  public:
    bool isReady() const override { return false; }
    void show() override {}
};

}  // namespace

std::shared_ptr<InterstitialAd> NoAdProvider::createInterstitial(const std::string&) {
    return std::make_shared<NoInterstitial>();
}
std::shared_ptr<RewardedAd> NoAdProvider::createRewarded(const std::string&) {
    return std::make_shared<NoRewarded>();
}
std::shared_ptr<BannerView> NoAdProvider::createBanner(const std::string&, AdSize, AdPosition) {
    return std::make_shared<NoBanner>();
}
std::shared_ptr<AdLoader> NoAdProvider::createNativeLoader(const std::string&) {
    return std::make_shared<NoNativeLoader>();
}
SecondAdNetwork& NoAdProvider::secondNetwork() {
    static NoSecondNetwork none;
    return none;
}

std::unique_ptr<AdProvider> makeAdProvider(const Settings& settings) {
    std::string name = settings.getOr("ads.provider", "test");
    if (name == "test") return std::make_unique<TestAdProvider>(settings);
    if (name != "none")
        logError("Settings: ads.provider \"" + name + "\" is not test or none; no ads will fill");
    return std::make_unique<NoAdProvider>();
}

}  // namespace ll
