// The test advertisements as a script sees them: loads that take a while and
// may not fill, events raised on the main thread at the start of a frame, a
// full-screen advertisement that holds the app in the background, and the
// provider that never fills.
#include "platform/ads/test_ads.h"
#include "platform/app/engine.h"
#include "platform/core/log.h"
#include "platform/ui/widgets.h"
#include "registry/AppScripts.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

struct Bare {
    explicit Bare(ll::Json settings = ll::Json::object()) {
        registerAppScripts();
        ll::EngineOptions o;
        o.dataDir = dir.path();
        o.prefsFile = ":memory:";
        for (auto& p : o.settings.apply(settings)) ADD_FAILURE() << p;
        engine = std::make_unique<ll::Engine>(std::move(o));
    }
    ll::TestAdProvider& ads() { return dynamic_cast<ll::TestAdProvider&>(engine->ads()); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(1.0 / 60);
    }
    lltest::TempDir dir;
    std::unique_ptr<ll::Engine> engine;
};

struct Seen {
    std::vector<std::string> events;
    std::thread::id thread;
    long long frame = -1;
};

}  // namespace

TEST(TestAds, LoadsTakeTheirDelayAndRaiseEventsOnTheMainThread) {
    Bare app(ll::Json{{"ads", {{"loadDelay", "0.5"}}}});
    Seen seen;
    auto ad = app.ads().createInterstitial("unit/1");
    ad->onAdLoaded.add([&] {
        seen.events.push_back("loaded");
        seen.thread = std::this_thread::get_id();
        seen.frame = app.engine->time().frameCount();
    });
    ad->loadAd(ll::AdRequest::Builder().build());
    app.frames(29);
    EXPECT_FALSE(ad->isLoaded());
    EXPECT_TRUE(seen.events.empty());
    app.frames(2);
    EXPECT_TRUE(ad->isLoaded());
    ASSERT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(seen.thread, std::this_thread::get_id());

    // A provider's own threads hand their news over the same way.
    std::thread other([&] { app.ads().post([&] { seen.thread = std::this_thread::get_id(); }); });
    other.join();
    seen.thread = {};
    app.frames(1);
    EXPECT_EQ(seen.thread, std::this_thread::get_id());
}

TEST(TestAds, UnfilledAndOfflineLoadsFailWithTheNetworksMessage) {
    Bare app(ll::Json{{"ads", {{"loadDelay", "0"}, {"fillRate", "0"}}}});
    std::vector<std::string> messages;
    auto ad = app.ads().createRewarded("unit/2");
    ad->onAdFailedToLoad.add([&](std::string m) { messages.push_back(m); });
    ad->loadAd({});
    app.frames(2);
    app.ads().behaviour(ll::AdFormat::Rewarded).fillRate = 1;
    app.engine->app().setInternetReachable(false);
    ad->loadAd({});
    app.frames(2);
    EXPECT_EQ(messages, (std::vector<std::string>{"No fill.", "Network error."}));
    app.engine->app().setInternetReachable(true);
    ad->loadAd({});
    app.frames(2);
    EXPECT_TRUE(ad->isLoaded());
}

TEST(TestAds, AFullScreenAdHoldsTheAppUntilClosed) {
    Bare app(ll::Json{{"ads", {{"loadDelay", "0"}}}});
    app.engine->start("Splash");
    auto ad = app.ads().createInterstitial("ca-app-pub-3940256099942544/1033173712");
    std::vector<std::string> events;
    ad->onAdOpening.add([&] { events.push_back("opening"); });
    ad->onAdClosed.add([&] { events.push_back("closed"); });
    ad->onAdLeavingApplication.add([&] { events.push_back("left"); });
    ad->loadAd({});
    app.frames(2);
    ad->show();
    EXPECT_FALSE(ad->isLoaded()) << "a shown advertisement is used up";
    app.frames(1);
    EXPECT_EQ(app.ads().showing(), "interstitial");
    ll::Object* panel = app.engine->scenes().findPath("TestAds/TestInterstitial");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->activeInHierarchy());
    EXPECT_EQ(app.engine->scenes()
                  .findPath("TestAds/TestInterstitial/Card/Unit")
                  ->getComponent<ll::Text>()
                  ->text,
              "ca-app-pub-3940256099942544/1033173712");

    double gameTime = app.engine->time().time();
    app.frames(120);
    EXPECT_EQ(app.engine->time().time(), gameTime) << "no game time passes in the background";
    ll::Driver driver(*app.engine);
    auto cta = driver.handle({{"cmd", "click"}, {"path", "TestInterstitial/Card/CallToAction"}});
    EXPECT_EQ(cta["control"], "TestAds/TestInterstitial/Card/CallToAction");
    driver.handle({{"cmd", "click"}, {"path", "TestInterstitial/Close"}});
    app.frames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"opening", "left", "closed"}));
    EXPECT_FALSE(panel->activeInHierarchy());
    EXPECT_GT(app.engine->time().time(), gameTime);
    EXPECT_EQ(app.ads().shows().size(), 1u);
    ad->show();
    app.frames(1);
    EXPECT_EQ(app.ads().showing(), "") << "used up: it needs a new load";
}

TEST(TestAds, TheRewardComesAtTheEndOfTheCountdownBeforeTheClose) {
    Bare app(ll::Json{{"ads", {{"loadDelay", "0"}, {"videoSeconds", "2"}}}});
    auto ad = app.ads().createRewarded("unit/r");
    std::vector<std::string> events;
    ad->onUserEarnedReward.add([&](ll::Reward r) {
        events.push_back(r.type + " " + std::to_string(static_cast<int>(r.amount)));
    });
    ad->onAdClosed.add([&] { events.push_back("closed"); });
    ad->loadAd({});
    app.frames(2);
    ad->show();
    app.frames(1);
    auto countdown = [&] {
        return app.engine->scenes()
            .findPath("TestAds/TestRewarded/Screen/Countdown")
            ->getComponent<ll::Text>()
            ->text;
    };
    EXPECT_EQ(countdown(), "2");
    app.frames(60);
    EXPECT_EQ(countdown(), "1");
    EXPECT_TRUE(events.empty());
    app.frames(62);
    EXPECT_EQ(events, std::vector<std::string>{"seconds 30"});
    EXPECT_EQ(app.ads().showing(), "rewarded") << "the finished video waits for its close";
    app.engine->input().queueKey("Escape", true);
    app.frames(2);
    EXPECT_EQ(events, (std::vector<std::string>{"seconds 30", "closed"}));
}

TEST(TestAds, ShowFailuresAndTheSecondNetworksOwnPlacement) {
    Bare app(ll::Json{{"ads", {{"loadDelay", "0.1"}}}});
    auto& second = app.ads().secondNetwork();
    EXPECT_FALSE(second.isReady());
    app.frames(8);
    ASSERT_TRUE(second.isReady()) << "the second network fills its placement by itself";
    app.ads().behaviour(ll::AdFormat::Second).showFailRate = 1;
    second.show();
    app.frames(1);
    EXPECT_EQ(app.ads().showing(), "");
    EXPECT_FALSE(second.isReady());
    app.frames(8);
    ASSERT_TRUE(second.isReady()) << "and fills it again";
    app.ads().behaviour(ll::AdFormat::Second).showFailRate = 0;
    second.show();
    app.frames(1);
    EXPECT_EQ(app.ads().showing(), "second");
    EXPECT_TRUE(app.engine->scenes().findPath("TestAds/TestSecondNetwork")->activeInHierarchy());
}

TEST(TestAds, BannersShowAtTheirPositionAndGoWhenDestroyed) {
    Bare app(ll::Json{{"ads", {{"loadDelay", "0"}}}});
    auto banner = app.ads().createBanner("unit/b", ll::AdSize::banner(), ll::AdPosition::Top);
    banner->loadAd({});
    app.frames(2);
    ASSERT_TRUE(banner->isShowing());
    ll::Object* strip = app.engine->scenes().findPath("TestAds/TestBanner");
    ASSERT_TRUE(strip && strip->activeInHierarchy());
    ll::Rect r = ll::layoutRect(*strip);
    EXPECT_FLOAT_EQ(r.y, 0);
    EXPECT_FLOAT_EQ(r.w, 480);
    EXPECT_FLOAT_EQ(r.x + r.w / 2, 640);
    EXPECT_FALSE(app.ads().holdsScreen()) << "a banner leaves the app running";
    banner->destroy();
    app.frames(1);
    EXPECT_FALSE(strip->activeInHierarchy());
}

TEST(NoAds, NothingEverFills) {
    Bare app(ll::Json{{"ads", {{"provider", "none"}}}});
    EXPECT_STREQ(app.engine->ads().name(), "none");
    std::vector<std::string> messages;
    auto ad = app.engine->ads().createInterstitial("unit");
    ad->onAdFailedToLoad.add([&](std::string m) { messages.push_back(m); });
    ad->loadAd({});
    app.frames(3);
    EXPECT_EQ(messages, std::vector<std::string>{"No fill."});
    EXPECT_FALSE(ad->isLoaded());
    EXPECT_FALSE(app.engine->ads().secondNetwork().isReady());
}

TEST(TestAds, SettingsOutOfRangeAreReportedAndIgnored) {
    ll::log().clear();
    Bare app(ll::Json{{"ads", {{"fillRate", "1.5"}, {"loadDelay", "soon"}}}});
    EXPECT_EQ(app.ads().behaviour(ll::AdFormat::Interstitial).fillRate, 1.0);
    EXPECT_EQ(app.ads().behaviour(ll::AdFormat::Banner).loadDelay, 1.0);
    EXPECT_TRUE(ll::log().contains(
        "Settings: ads.fillRate must be a number from 0 to 1; \"1.5\" is ignored"));
    EXPECT_TRUE(ll::log().contains(
        "Settings: ads.loadDelay must be a number from 0 to 600; \"soon\" is ignored"));
}
