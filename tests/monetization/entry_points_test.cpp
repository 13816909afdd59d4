// The monetization entry points as the screens see them.
#include "ads_support.h"

#include "monetization/AdsManager.h"
#include "monetization/FirebaseManager.h"
#include "platform/core/log.h"

#include <gtest/gtest.h>

using ll::Json;
using lltest::TestApp;

TEST(AdsEntryPoints, WithTheDefaultRecordNothingShowsOrChanges) {
    TestApp app;
    app.goHome();
    auto* ads = AdsManager::adsManager.get();
    auto* fm = FirebaseManager::instance.get();
    ASSERT_TRUE(ads && fm);
    Json record = app.field("FirebaseManager", "firbaseConfig");
    for (auto& [key, value] : record.items()) {
        if (value.is_string() && key.rfind("enable", 0) == 0) {
            EXPECT_EQ(value, "false") << key;
        }
    }
    ads->ShowInterstitialOnLaunch();
    ads->ShowRotationPolicyInterstitialAd();
    ads->ShowRotationPolicyInterstitialAd();
    app.step(5);
    EXPECT_EQ(app.field("FirebaseManager", "firbaseConfig"), record);
    EXPECT_EQ(app.field("AdsManager", "isGoogleAdMob"), true);
    EXPECT_FALSE(app.active("AdsManager/ourAd"));
    EXPECT_EQ(app.cmd({{"cmd", "scene"}})["timeScale"], 1.0);
    EXPECT_TRUE(lltest::adsState(app)["shows"].empty());
}

TEST(AdsEntryPoints, SwitchesAreOnOnlyForTheExactTextTrue) {
    TestApp app({.settings = {{"ads", {{"provider", "none"}}}}});  // nothing ever fills
    app.goHome();
    auto* ads = AdsManager::adsManager.get();
    auto& cfg = FirebaseManager::instance->firbaseConfig;
    cfg.enableInterstitials = "true";
    cfg.enableInterstitialOnLevelSelection = "true";
    cfg.enableRotationAdsPolicy = "True";
    for (const char* v : {"TRUE", "True", "1", ""}) {
        cfg.interstitialOnLaunch = v;
        ads->ShowInterstitialOnLaunch();
        EXPECT_EQ(cfg.interstitialOnLaunch, v) << "a launch show ran for \"" << v << "\"";
    }
    // Rotation stays off for "True": the turn flag never moves.
    ads->ShowRotationPolicyInterstitialAd();
    EXPECT_TRUE(ads->isGoogleAdMob);
    cfg.enableRotationAdsPolicy = "true";
    ads->ShowRotationPolicyInterstitialAd();
    EXPECT_FALSE(ads->isGoogleAdMob);
    // A launch show with rotation on disarms itself and hands the next turn to the second network.
    cfg.interstitialOnLaunch = "true";
    ads->ShowInterstitialOnLaunch();
    EXPECT_EQ(cfg.interstitialOnLaunch, "false");
    EXPECT_TRUE(ads->isGoogleAdMob);
    // Nothing could be shown: the promoted-app list is empty, game time untouched.
    app.step(2);
    EXPECT_FALSE(app.active("AdsManager/ourAd"));
    EXPECT_EQ(app.cmd({{"cmd", "scene"}})["timeScale"], 1.0);
    EXPECT_TRUE(lltest::adsState(app)["shows"].empty());

    ads->ShowRewardedAd();
    EXPECT_TRUE(ll::log().contains("Rewarded ad is not ready yet"));
    EXPECT_TRUE(
        ll::log().contains("HandleRewardedAdFailedToLoad event received with message: No fill."));
    EXPECT_TRUE(
        ll::log().contains("HandleInterstitialFailedToLoad event received with message: No fill."));
}

TEST(AdsEntryPoints, ManagersSurviveSceneLoadsWithTheirHints) {
    TestApp app;
    app.goHome();
    auto* ads = AdsManager::adsManager.get();
    ads->fromLevelCompleted = true;
    app.click("StartBtn");
    app.click("CategarySelectionBack");
    app.click("Exit");
    app.step(2);
    ASSERT_EQ(app.scene(), "ExitScene");
    EXPECT_EQ(AdsManager::adsManager.get(), ads);
    EXPECT_TRUE(ads->fromLevelCompleted);
    EXPECT_NE(FirebaseManager::instance.get(), nullptr);
}
