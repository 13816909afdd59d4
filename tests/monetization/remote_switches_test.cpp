// The advertising and promotion switches as the hosted database's local
// stand-in sends them, arriving while the app runs: the rotation starting
// mid-run, the launch interstitial re-armed from the database, the home
// banner's switch arriving after its two seconds, and the promoted apps the
// database lists walked through from the stored position.
#include "ads_support.h"
#include "remote/remote_fixture.h"

using ll::Json;
using lltest::TestApp;

namespace {

class RemoteSwitches : public lltest::RemoteTest {
  protected:
    std::unique_ptr<TestApp> run() {
        Json s = db.appSettings();
        s.update(lltest::quickAds());
        auto app = launch(s);
        EXPECT_TRUE(settle(*app));
        return app;
    }
    // Sets a location and waits until the record has it.
    void arrive(TestApp& app, const std::string& key, const std::string& value) {
        db.set(key, value);
        EXPECT_TRUE(until(app, [&] { return record(app)[key] == value; })) << key;
    }
    static void visitAgain(TestApp& app) {
        app.click("Exit");
        app.step(3);
        app.click("exitNo");
        app.step(3);
        ASSERT_EQ(app.scene(), "HomeScene");
    }
    lltest::PromoServer pictures;
};

}  // namespace

TEST_F(RemoteSwitches, InterstitialsSwitchedOnMidRunShowAtTheNextRequest) {
    auto app = run();
    app->goHome();
    lltest::call(*app, "AdsManager", "ShowRotationPolicyInterstitialAd");
    app->step(2);
    EXPECT_TRUE(lltest::adsState(*app)["shows"].empty()) << "the database's switches are off";

    arrive(*app, "enableInterstitials", "true");
    arrive(*app, "enableInterstitialOnLevelSelection", "true");
    arrive(*app, "enableRotationAdsPolicy", "true");
    lltest::call(*app, "AdsManager", "ShowRotationPolicyInterstitialAd");
    app->step(2);
    EXPECT_EQ(lltest::adsState(*app)["showing"], "second") << "the first rotated turn";
    app->click("TestSecondNetwork/Close");
    lltest::call(*app, "AdsManager", "ShowRotationPolicyInterstitialAd");
    app->step(2);
    EXPECT_EQ(lltest::adsState(*app)["showing"], "interstitial");

    db.set("enableInterstitials", true);  // a boolean in the database: never on
    EXPECT_TRUE(until(*app, [&] { return record(*app)["enableInterstitials"] == "True"; }));
    app->click("TestInterstitial/Close");
    lltest::call(*app, "AdsManager", "ShowRotationPolicyInterstitialAd");
    app->step(2);
    EXPECT_EQ(lltest::adsState(*app)["shows"].size(), 2u);
}

TEST_F(RemoteSwitches, TheLaunchInterstitialIsReArmedFromTheDatabase) {
    db.set("enableInterstitials", "true");
    db.set("interstitialOnLaunch", "true");
    auto app = run();
    app->goHome();
    app->step(2);
    ASSERT_EQ(lltest::adsState(*app)["showing"], "interstitial");
    EXPECT_EQ(record(*app)["interstitialOnLaunch"], "false") << "used once";
    app->click("TestInterstitial/Close");
    app->wait(0.5);
    visitAgain(*app);
    EXPECT_EQ(lltest::adsState(*app)["shows"].size(), 1u) << "the database still says true";

    arrive(*app, "interstitialOnLaunch", "false");
    arrive(*app, "interstitialOnLaunch", "true");
    visitAgain(*app);
    app->step(2);
    EXPECT_EQ(lltest::adsState(*app)["shows"].size(), 2u);
}

TEST_F(RemoteSwitches, TheBannerSwitchArrivingAfterTwoSecondsShowsOnTheNextVisit) {
    db.remove("enableOurAppsBanner");  // not there yet
    db.set("OurAppsSlides/ourApp1icon", pictures.url("/banner.png"));
    auto app = run();
    app->goHome();
    app->wait(2.5);
    EXPECT_EQ(app->field("FirebaseManager", "isBannerLoaded"), false);
    arrive(*app, "enableOurAppsBanner", "true");
    EXPECT_EQ(app->field("FirebaseManager", "isBannerLoaded"), true);
    app->wait(2);
    EXPECT_FALSE(app->active("BannerPNLBtn")) << "this visit's trigger has passed";
    visitAgain(*app);
    EXPECT_TRUE(until(
        *app, [&] { return app->active("BannerPNLBtn"); }, 8));
    EXPECT_EQ(app->get("BannerImageBtn")["sprite"], "runtime/OurAppBanner");
    app->wait(3);  // scaled in
    app->click("BannerImageBtn");
    EXPECT_EQ(app->cmd({{"cmd", "opened"}})["urls"],
              Json::array({"https://example.org/learner-lane/apps/sign-quiz"}))
        << "the slide's link from the database";
}

TEST_F(RemoteSwitches, TheDatabasesPromotedAppsAreWalkedFromTheStoredPosition) {
    Json entries = Json::object();
    for (int i = 0; i < 9; ++i)
        entries["-Npromo0" + std::to_string(i)] = {
            // The eighth entry's picture is not there: its show fails.
            {"icon", pictures.url(i == 7 ? "/promo/missing.png"
                                         : "/promo/" + std::to_string(i) + ".png")},
            {"link", "https://example.com/app" + std::to_string(i)}};
    db.set("OurAppsInterstitial", entries);
    auto app = run();
    app->cmd({{"cmd", "setPref"}, {"key", "OurAdIdtoShow"}, {"value", 8}});
    ASSERT_TRUE(until(*app, [&] { return list(*app).size() == 9; }));
    app->goHome();
    lltest::call(*app, "AdsManager", "ShowOurInterstitialAd");
    ASSERT_TRUE(until(*app, [&] { return app->active("AdsManager/ourAd"); }));
    EXPECT_EQ(pictures.hits("/promo/8.png"), 1) << "the ninth entry";
    EXPECT_EQ(app->pref("OurAdIdtoShow"), 0);
    app->click("adButton");
    EXPECT_EQ(app->cmd({{"cmd", "opened"}})["urls"], Json::array({"https://example.com/app8"}));

    app->click("adButton");  // closes it
    app->cmd({{"cmd", "setPref"}, {"key", "OurAdIdtoShow"}, {"value", 7}});
    lltest::call(*app, "AdsManager", "ShowOurInterstitialAd");
    app->wait(0.5);
    EXPECT_FALSE(app->active("AdsManager/ourAd"));
    EXPECT_EQ(app->pref("OurAdIdtoShow"), 7) << "a failed show keeps the position";

    // The app shows nine: a tenth entry, and any after it, is left out.
    db.set("OurAppsInterstitial/-Npromo09", Json({{"icon", pictures.url("/promo/9.png")},
                                                  {"link", "https://example.com/app9"}}));
    EXPECT_TRUE(until(*app, [&] { return logHas("more than 9 promoted apps"); }));
    EXPECT_EQ(list(*app).size(), 9u);
}
