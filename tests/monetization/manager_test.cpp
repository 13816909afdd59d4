// What the advertising manager asks of the SDK: the identifiers it uses, the
// banner and native requests, the reload after a close and the log line of
// every event.
#include "ads_support.h"

#include "monetization/AdsManager.h"
#include "platform/core/log.h"
#include "platform/core/strings.h"

using ll::Json;
using lltest::TestApp;

TEST(AdsManagerStart, UsesTheAndroidSampleIdentifiersUnlessSettingsNameOthers) {
    {
        TestApp app({.settings = lltest::quickAds()});
        app.wait(0.5);
        Json s = lltest::adsState(app);
        EXPECT_EQ(s["appId"], "ca-app-pub-3940256099942544~3347511713");
        EXPECT_EQ(app.field("AdsManager", "appIds")["IOS"],
                  "ca-app-pub-3940256099942544~1458002511");
        EXPECT_EQ(app.field("AdsManager", "interstitialAdIds"),
                  Json({{"android", "ca-app-pub-3940256099942544/1033173712"},
                        {"IOS", "ca-app-pub-3940256099942544/4411468910"},
                        {"editor", "unused"}}));
        EXPECT_EQ(app.field("AdsManager", "bannerAdIds")["android"],
                  "ca-app-pub-3940256099942544/6300978111");
        EXPECT_EQ(app.field("AdsManager", "nativeAdIds")["android"],
                  "ca-app-pub-3940256099942544/2247696110");
        EXPECT_EQ(app.field("AdsManager", "rewardVideoAdIds")["android"],
                  "ca-app-pub-3940256099942544/5224354917");
        EXPECT_EQ(s["loaded"]["interstitial"], true);
        EXPECT_EQ(s["loaded"]["rewarded"], true);
        EXPECT_TRUE(ll::log().contains("HandleInterstitialLoaded event received"));
        EXPECT_TRUE(ll::log().contains("HandleRewardedAdLoaded event received"));
    }
    TestApp app({.settings = lltest::quickAds(
                     {{"appId", "ca-app-pub-1111111111111111~2222222222"},
                      {"interstitialId", "ca-app-pub-1111111111111111/3333333333"}})});
    app.goHome();
    EXPECT_EQ(lltest::adsState(app)["appId"], "ca-app-pub-1111111111111111~2222222222");
    lltest::setRecord(app, {{"enableInterstitials", "true"}, {"interstitialOnLaunch", "true"}});
    lltest::call(app, "AdsManager", "ShowInterstitialOnLaunch");
    app.step(1);
    EXPECT_EQ(lltest::adsState(app)["shows"][0]["unitId"],
              "ca-app-pub-1111111111111111/3333333333");
    EXPECT_EQ(app.field("AdsManager", "interstitialAdIds")["IOS"],
              "ca-app-pub-3940256099942544/4411468910");
}

TEST(AdsManagerStart, AFailedLoadIsNotRetried) {
    TestApp app({.settings = lltest::quickAds()});
    lltest::setAds(app, "interstitial", {{"fillRate", 0}});
    app.wait(0.5);
    lltest::setAds(app, "interstitial", {{"fillRate", 1}});
    app.wait(3);
    EXPECT_EQ(lltest::adsState(app)["loaded"]["interstitial"], false);
    EXPECT_TRUE(
        ll::log().contains("HandleInterstitialFailedToLoad event received with message: No fill."));
}

TEST(AdsManagerEvents, EveryInterstitialEventIsLoggedAndACloseLoadsTheNext) {
    TestApp app({.settings = lltest::quickAds()});
    app.goHome();
    lltest::setRecord(app, {{"enableInterstitials", "true"}, {"interstitialOnLaunch", "true"}});
    lltest::call(app, "AdsManager", "ShowInterstitialOnLaunch");
    app.step(2);
    app.click("TestInterstitial/Card/CallToAction");
    app.click("TestInterstitial/Close");
    app.step(1);
    for (const char* line : {"HandleInterstitialOpened event received",
                             "HandleInterstitialLeftApplication event received",
                             "HandleInterstitialClosed event received"})
        EXPECT_TRUE(ll::log().contains(line)) << line;
    app.wait(0.5);
    EXPECT_EQ(lltest::adsState(app)["loaded"]["interstitial"], true) << "the next one is loaded";
}

TEST(AdsManagerBanner, ExistsEmptyWhileItsSwitchIsOffAndLoadsWhenOn) {
    TestApp app({.settings = lltest::quickAds()});
    app.goHome();
    auto* ads = AdsManager::adsManager.get();
    ads->RequestBanner(ll::AdSize::banner(), ll::AdPosition::Bottom);
    app.wait(0.5);
    ASSERT_TRUE(ads->bannerView);
    EXPECT_FALSE(ads->bannerView->isShowing());
    EXPECT_FALSE(ll::log().contains("HandleAdLoaded event received"));

    lltest::setRecord(app, {{"enableBannerAd", "true"}});
    ads->RequestBanner(ll::AdSize::leaderboard(), ll::AdPosition::Bottom);
    app.wait(0.5);
    EXPECT_TRUE(ads->bannerView->isShowing());
    EXPECT_TRUE(ll::log().contains("HandleAdLoaded event received"));
    EXPECT_TRUE(app.active("TestBanner"));
    EXPECT_EQ(app.get("TestBanner/Headline")["text"], "Test banner 728×90");
    // A language chosen while the banner is up rewrites its label and its
    // headline, size and all.
    ll::strings().setLanguage("hi");
    app.step(1);
    EXPECT_EQ(app.get("TestBanner/Headline")["text"], "टेस्ट बैनर 728×90");
    EXPECT_EQ(app.get("TestBanner/Badge/Label")["text"], "टेस्ट विज्ञापन");
    ll::strings().setLanguage("en");
    app.step(1);
    EXPECT_EQ(app.get("TestBanner/Headline")["text"], "Test banner 728×90");
    EXPECT_EQ(app.get("TestBanner/Badge/Label")["text"], "Test Ad");
    EXPECT_TRUE(app.active("StartBtn")) << "the screen goes on under a banner";
    app.click("TestBanner");
    app.step(1);
    for (const char* line :
         {"HandleAdOpened event received", "HandleAdLeftApplication event received",
          "HandleAdClosed event received"})
        EXPECT_TRUE(ll::log().contains(line)) << line;

    lltest::setAds(app, "banner", {{"fillRate", 0}});
    ads->RequestBanner(ll::AdSize::banner(), ll::AdPosition::Top);
    app.wait(0.5);
    EXPECT_FALSE(app.active("TestBanner")) << "the old banner went with its view";
    EXPECT_TRUE(
        ll::log().contains("HandleFailedToReceiveAd event received with message: No fill."));
}

TEST(AdsManagerNative, ARequestedNativeAdIsStoredAndReported) {
    TestApp app({.settings = lltest::quickAds()});
    app.goHome();
    lltest::call(app, "AdsManager", "RequestNativeAd");
    app.wait(0.5);
    EXPECT_EQ(app.field("AdsManager", "nativeAdLoaded"), true);
    EXPECT_TRUE(ll::log().contains("Unified Native ad loaded."));
    EXPECT_EQ(app.get("AdsManager/error")["text"], "Loaded");
    ASSERT_TRUE(AdsManager::adsManager->nativeAd);
    EXPECT_EQ(AdsManager::adsManager->nativeAd->headline, "Test native ad");
}

TEST(Driver, TheAdsCommandsRefuseWhatTheyCannotDo) {
    TestApp app;
    const Json bad[] = {
        {{"cmd", "ads"}, {"set", {{"fillRate", 2}}}},
        {{"cmd", "ads"}, {"set", {{"speed", 1}}}},
        {{"cmd", "ads"}, {"set", {{"loadDelay", -1}}}},
        {{"cmd", "ads"}, {"format", "popunder"}, {"set", {{"fillRate", 1}}}},
        {{"cmd", "setField"}, {"script", "AdsManager"}, {"field", "nope"}, {"value", 1}},
        {{"cmd", "setField"},
         {"script", "AdsManager"},
         {"field", "isGoogleAdMob"},
         {"value", "yes"}},
        {{"cmd", "setField"}, {"script", "AdsManager"}, {"field", "ourAd"}, {"value", "No/Such"}},
        {{"cmd", "call"}, {"script", "AdsManager"}, {"op", "Nope"}},
        {{"cmd", "call"}, {"script", "NoScript"}, {"op", "Nope"}},
    };
    for (const Json& c : bad) EXPECT_FALSE(app.tryCmd(c)["ok"].get<bool>()) << c.dump();
    TestApp none({.settings = {{"ads", {{"provider", "none"}}}}});
    Json answer = none.tryCmd({{"cmd", "ads"}, {"set", {{"fillRate", 1}}}});
    EXPECT_EQ(answer["error"], "the none provider has no settings");
    EXPECT_EQ(none.tryCmd({{"cmd", "ads"}})["provider"], "none");
}
