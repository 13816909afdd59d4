// Advertisements and promotions as a person sees them, drawn off-screen: the
// labelled test interstitial over the home screen, the rewarded video's
// countdown, the second network's placement, the test banner, the our-app
// interstitial and the home screen's our-app banner scaling in.
#include "render/render_app.h"
#include "support/promo_server.h"

#include "monetization/AdsManager.h"

#include <gtest/gtest.h>

using ll::Json;
using ll::Rect;
using lltest::Frame;
using lltest::hex;
using lltest::RenderApp;

namespace {

Rect inset(Rect r, float by) {
    return {r.x + by, r.y + by, r.w - 2 * by, r.h - 2 * by};
}

void setRecord(RenderApp& app, const Json& members) {
    app.cmd({{"cmd", "setField"},
             {"script", "FirebaseManager"},
             {"field", "firbaseConfig"},
             {"value", members}});
}

Json quick(Json extra = Json::object()) {
    Json s = {{"ads", {{"loadDelay", "0.2"}}}};
    for (auto& [k, v] : extra.items()) s[k] = v;
    return s;
}

const ll::Color kBadge = hex("#F2C94C"), kWhite = ll::Color::white(), kNavy = hex("#14213D");

}  // namespace

TEST(AdScreens, TheTestInterstitialCoversTheHomeScreenLabelledWithACloseControl) {
    REQUIRE_DISPLAY();
    RenderApp app({.settings = quick()});
    app.step(2);
    setRecord(app, {{"enableInterstitials", "true"}, {"interstitialOnLaunch", "true"}});
    app.goHome();
    app.step(2);
    ASSERT_TRUE(app.active("TestInterstitial"));
    Frame f = app.shot("ad-interstitial");
    Rect card = app.pixelsOf("TestInterstitial/Card");
    EXPECT_GT(f.share(inset(card, 30), kWhite, 0.05f), 0.25f) << "a white card";
    EXPECT_GT(f.share(inset(app.pixelsOf("TestInterstitial/Card/Art"), 20), hex("#1A73E8")), 0.6f);
    EXPECT_GT(f.share(app.pixelsOf("TestInterstitial/Card/Badge"), kBadge, 0.08f), 0.5f)
        << "labelled as a test ad";
    EXPECT_GT(f.share(app.pixelsOf("TestInterstitial/Close"), kWhite, 0.08f), 0.4f);
    EXPECT_LT(f.share({0, 0, 120, 120}, kNavy, 0.03f), 0.5f) << "the home screen is dimmed";
    EXPECT_GT(f.distinctColours(), 40);

    app.mouseClick(app.windowCentre("TestInterstitial/Close"));
    app.step(2);
    EXPECT_FALSE(app.active("TestInterstitial"));
    Frame home = app.shot("ad-interstitial-closed");
    EXPECT_GT(home.share({0, 0, 120, 120}, kNavy, 0.03f), 0.95f) << "the home screen is back";
}

TEST(AdScreens, TheRewardedVideoCountsDownWithAProgressBar) {
    REQUIRE_DISPLAY();
    RenderApp app({.settings = quick({{"ads", {{"loadDelay", "0.2"}, {"videoSeconds", "6"}}}})});
    app.goHome();
    AdsManager::adsManager->ShowRewardedAd();
    app.cmd({{"cmd", "wait"}, {"seconds", 2.2}});
    ASSERT_TRUE(app.active("TestRewarded"));
    Frame f = app.shot("ad-rewarded");
    EXPECT_EQ(app.cmd({{"cmd", "get"}, {"path", "TestRewarded/Screen/Countdown"}})["text"], "4");
    EXPECT_GT(f.share(app.pixelsOf("TestRewarded/Screen/Countdown"), kWhite, 0.1f), 0.05f)
        << "the countdown is written";
    Rect track = app.pixelsOf("TestRewarded/Track");
    Rect filled{track.x, track.y + 3, track.w * 0.3f, track.h - 6};
    Rect empty{track.x + track.w * 0.45f, track.y + 3, track.w * 0.5f, track.h - 6};
    EXPECT_GT(f.share(filled, kBadge, 0.08f), 0.8f) << "a third of the video is done";
    EXPECT_LT(f.share(empty, kBadge, 0.08f), 0.05f);
    EXPECT_GT(f.share(app.pixelsOf("TestRewarded/Badge"), kBadge, 0.08f), 0.5f);
    EXPECT_GT(f.share(app.pixelsOf("TestRewarded/Close"), kWhite, 0.08f), 0.4f);

    app.cmd({{"cmd", "wait"}, {"seconds", 4}});
    Frame done = app.shot("ad-rewarded-done");
    EXPECT_EQ(app.cmd({{"cmd", "get"}, {"path", "TestRewarded/Screen/Status"}})["text"],
              "Reward earned: 30 more seconds. Close the video to go on.");
    EXPECT_GT(done.share(inset(app.pixelsOf("TestRewarded/Track"), 2), kBadge, 0.08f), 0.8f);
}

TEST(AdScreens, TheSecondNetworkAndTheBannerAreLabelledTooTheirOwnWay) {
    REQUIRE_DISPLAY();
    RenderApp app({.settings = quick()});
    app.goHome();
    setRecord(app, {{"enableBannerAd", "true"}});
    AdsManager::adsManager->RequestBanner(ll::AdSize::banner(), ll::AdPosition::Bottom);
    app.cmd({{"cmd", "wait"}, {"seconds", 0.5}});
    ASSERT_TRUE(app.active("TestBanner"));
    Frame b = app.shot("ad-banner");
    Rect strip = app.pixelsOf("TestBanner");
    EXPECT_NEAR(strip.y + strip.h, 720, 1) << "at the bottom";
    EXPECT_GT(b.share(app.pixelsOf("TestBanner/Badge"), kBadge, 0.08f), 0.5f);
    EXPECT_GT(b.share(strip, kWhite, 0.05f), 0.5f);

    ll::ads().secondNetwork().show();
    app.step(2);
    ASSERT_TRUE(app.active("TestSecondNetwork"));
    Frame s = app.shot("ad-second-network");
    EXPECT_GT(s.share(inset(app.pixelsOf("TestSecondNetwork/Card/Art"), 20), hex("#7B1FA2")), 0.6f);
    EXPECT_GT(s.share(app.pixelsOf("TestSecondNetwork/Card/Badge"), kBadge, 0.08f), 0.5f);
}

TEST(AdScreens, TheOurAppInterstitialShowsThePromotedPicture) {
    REQUIRE_DISPLAY();
    lltest::PromoServer server;
    RenderApp app({.settings = quick()});
    app.goHome();
    app.cmd({{"cmd", "setField"},
             {"script", "FirebaseManager"},
             {"field", "ourAppInterstitialsList"},
             {"value", Json::array({{{"icon", server.url("/promo/0.png")},
                                     {"link", "https://example.com/app0"}}})}});
    app.cmd({{"cmd", "call"}, {"script", "AdsManager"}, {"op", "ShowOurInterstitialAd"}});
    for (int i = 0; i < 600 && !app.active("AdsManager/ourAd"); ++i) app.step(1);
    ASSERT_TRUE(app.active("AdsManager/ourAd"));
    app.step(1);
    Frame f = app.shot("our-app-interstitial");
    Rect pic = app.pixelsOf("AdsManager/ourAd/adButton");
    EXPECT_GT(f.share({pic.x, pic.y + pic.h * 0.85f, pic.w, pic.h * 0.1f}, hex("#1B3440")), 0.5f)
        << "the promoted picture fills the button";
    EXPECT_GT(f.share(inset(app.pixelsOf("CloseOurAppInterstitial"), 12), hex("#E3E8F0"), 0.1f),
              0.3f);
}

TEST(AdScreens, TheHomeBannerScalesInOverTheMainMenu) {
    REQUIRE_DISPLAY();
    lltest::PromoServer server;
    RenderApp app({.settings = quick({{"promo",
                                       {{"ourAppIcon", server.url("/banner.png")},
                                        {"ourAppLink", "https://example.com/parking"}}}})});
    app.step(2);
    setRecord(app, {{"enableOurAppsBanner", "true"}});
    app.cmd({{"cmd", "setField"},
             {"script", "FirebaseManager"},
             {"field", "isBannerLoaded"},
             {"value", true}});
    app.goHome();
    for (int i = 0; i < 600 && !app.active("BannerPNLBtn"); ++i) app.step(1);
    ASSERT_TRUE(app.active("BannerPNLBtn"));
    app.cmd({{"cmd", "wait"}, {"seconds", 0.55}});  // just past its delay
    Rect growing = app.rectOf("BannerPNLBtn");
    app.shot("home-banner-growing");
    EXPECT_LT(growing.w, 500) << "on its way in";
    EXPECT_GT(growing.w, 20);

    app.cmd({{"cmd", "wait"}, {"seconds", 4}});
    Frame f = app.shot("home-banner");
    EXPECT_NEAR(app.rectOf("BannerPNLBtn").w, 500, 0.5);
    EXPECT_GT(f.share(inset(app.pixelsOf("BannerImageBtn"), 20), hex("#2A9D8F"), 0.12f), 0.2f)
        << "the promoted app's picture";
    EXPECT_GT(f.share(inset(app.pixelsOf("BannerCloseBtn"), 8), hex("#FCA311"), 0.1f), 0.4f)
        << "the close control came in after it";
    EXPECT_GT(f.share(inset(app.pixelsOf("StartBtn"), 10), hex("#FCA311"), 0.1f), 0.3f)
        << "the menu is still there";
}
