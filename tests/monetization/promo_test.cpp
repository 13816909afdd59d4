// The promotion of the maker's other apps against a local picture server:
// the our-app interstitial walking through the list, its time-scale rule, the
// home banner once per run, and the promoted-app button of the exit screen.
#include "ads_support.h"
#include "driving/Results.h"
#include "driving/level_fixture.h"

#include "monetization/AdsManager.h"
#include "monetization/FirebaseManager.h"
#include "platform/app/engine.h"
#include "platform/core/log.h"

using ll::Json;
using lltest::PromoServer;
using lltest::TestApp;

namespace {

// The home screen with promoted apps listed and the position stored.
struct Promo : ::testing::Test {
    void home(int entries, int position) {
        app = std::make_unique<TestApp>(lltest::AppOptions{.settings = lltest::quickAds()});
        app->cmd({{"cmd", "setPref"}, {"key", "OurAdIdtoShow"}, {"value", position}});
        app->goHome();
        lltest::setField(*app, "FirebaseManager", "ourAppInterstitialsList",
                         lltest::promoList(server, entries));
    }
    // Asks for one our-app interstitial and runs until it shows or gives up.
    bool showOurs() {
        lltest::call(*app, "AdsManager", "ShowOurInterstitialAd");
        lltest::stepUntil(*app, [&] { return !isLoading(); });
        return app->active("AdsManager/ourAd");
    }
    bool isLoading() { return AdsManager::adsManager->isRoutineRunning("ShowOurInterstitialAd"); }
    std::string buttonSprite() { return app->get("AdsManager/ourAd/adButton")["sprite"]; }

    PromoServer server;
    std::unique_ptr<TestApp> app;
};

}  // namespace

TEST_F(Promo, EachShowTakesTheStoredEntryAndAdvancesWrappingAfterNine) {
    home(9, 7);
    ASSERT_TRUE(showOurs());
    EXPECT_EQ(server.hits("/promo/7.png"), 1);
    EXPECT_EQ(app->pref("OurAdIdtoShow"), 8);
    EXPECT_EQ(lltest::timeScale(*app), 0.0);
    EXPECT_EQ(buttonSprite(), "runtime/OurAppInterstitial") << "the picture is the button's image";
    app->click("CloseOurAppInterstitial");
    EXPECT_FALSE(app->active("AdsManager/ourAd"));
    EXPECT_EQ(lltest::timeScale(*app), 1.0) << "closing it at home resumes time";

    ASSERT_TRUE(showOurs());
    EXPECT_EQ(server.hits("/promo/8.png"), 1) << "position 8 shows the ninth entry";
    EXPECT_EQ(app->pref("OurAdIdtoShow"), 0) << "and wraps to 0";
    app->click("adButton");
    EXPECT_FALSE(app->active("AdsManager/ourAd"));
    EXPECT_EQ(app->cmd({{"cmd", "opened"}})["urls"], Json::array({"https://example.com/app8"}));
    EXPECT_EQ(lltest::timeScale(*app), 1.0) << "pressing the picture at home resumes time";
}

TEST_F(Promo, APositionPastTheEndOfTheListStartsAgainAtTheFirstEntry) {
    home(3, 6);
    ASSERT_TRUE(showOurs());
    EXPECT_EQ(server.hits("/promo/0.png"), 1);
    EXPECT_EQ(app->pref("OurAdIdtoShow"), 1);
}

TEST_F(Promo, AFailedDownloadHidesThePanelAndKeepsThePosition) {
    home(0, 4);
    const Json broken[] = {
        {{"icon", server.url("/missing")}, {"link", "https://example.com/x"}},  // HTTP error
        {{"icon", "http://127.0.0.1:1/refused.png"}, {"link", "https://example.com/x"}},
        {{"link", "https://example.com/no-icon"}},  // members missing: empty texts
        Json::object(),
    };
    for (const Json& entry : broken) {
        Json list = Json::array();
        for (int i = 0; i < 5; ++i) list.push_back(entry);
        lltest::setField(*app, "FirebaseManager", "ourAppInterstitialsList", list);
        lltest::call(*app, "AdsManager", "ShowOurInterstitialAd");
        ASSERT_TRUE(lltest::stepUntil(*app, [&] { return !isLoading(); })) << entry.dump();
        app->step(1);
        EXPECT_FALSE(app->active("AdsManager/ourAd")) << entry.dump();
        EXPECT_EQ(app->pref("OurAdIdtoShow"), 4) << entry.dump();
        EXPECT_EQ(lltest::timeScale(*app), 1.0) << entry.dump();
    }
    EXPECT_EQ(server.hits("/missing"), 1);
}

TEST_F(Promo, AnEntryWithoutALinkOpensNothing) {
    home(0, 0);
    lltest::setField(*app, "FirebaseManager", "ourAppInterstitialsList",
                     Json::array({{{"icon", server.url("/promo/0.png")}}}));
    ASSERT_TRUE(showOurs());
    app->click("adButton");
    EXPECT_TRUE(app->cmd({{"cmd", "opened"}})["urls"].empty());
    EXPECT_TRUE(ll::log().contains("Our-app interstitial: the entry has no link"));
    EXPECT_EQ(lltest::timeScale(*app), 1.0);
}

TEST(PromoTime, ClosingInTheLevelWithItsIntroUpLeavesTimeFrozen) {
    PromoServer server;
    TestApp app({.settings = lltest::quickAds()});
    lltest::openLevel(app, 0);
    lltest::setField(app, "FirebaseManager", "ourAppInterstitialsList",
                     lltest::promoList(server, 9));
    auto showAndClose = [&] {
        lltest::call(app, "AdsManager", "ShowOurInterstitialAd");
        EXPECT_TRUE(lltest::stepUntil(app, [&] { return app.active("AdsManager/ourAd"); }));
        EXPECT_EQ(lltest::timeScale(app), 0.0);
        app.click("CloseOurAppInterstitial");
        return lltest::timeScale(app);
    };
    ASSERT_TRUE(app.active("popup/panel")) << "the intro, first child of \"popup\"";
    EXPECT_EQ(showAndClose(), 0.0) << "the intro keeps time frozen";
    app.click("close");
    ASSERT_FALSE(app.active("popup/panel"));
    EXPECT_EQ(showAndClose(), 1.0);
    // Pressing the picture follows the same rule.
    lltest::call(app, "AdsManager", "ShowOurInterstitialAd");
    ASSERT_TRUE(lltest::stepUntil(app, [&] { return app.active("AdsManager/ourAd"); }));
    app.click("adButton");
    EXPECT_EQ(lltest::timeScale(app), 1.0);
    EXPECT_EQ(app.cmd({{"cmd", "opened"}})["urls"], Json::array({"https://example.com/app2"}));
}

// ---- the home banner ---------------------------------------------------------------

namespace {

struct Banner : ::testing::Test {
    void start(bool switchOn, const std::string& icon = "/banner.png", Json ads = Json::object()) {
        app = std::make_unique<TestApp>(lltest::AppOptions{
            .settings = {
                {"promo",
                 {{"ourAppIcon", server.url(icon)}, {"ourAppLink", "https://example.com/parking"}}},
                {"ads", ads}}});
        if (switchOn) arrive();
    }
    // The remote banner switch arrives, "true".
    void arrive() {
        lltest::setRecord(*app, {{"enableOurAppsBanner", "true"}});
        lltest::setField(*app, "FirebaseManager", "isBannerLoaded", true);
    }
    bool bannerShows() { return app->active("BannerPNLBtn"); }
    ll::Object* object(const std::string& path) {
        return app->engine->scenes().findAll(path).front();
    }
    // Through the exit screen and back: a new visit of the home screen.
    void visitAgain() {
        app->click("Exit");
        app->step(3);
        app->click("exitNo");
        app->step(3);
        ASSERT_EQ(app->scene(), "HomeScene");
    }

    PromoServer server;
    std::unique_ptr<TestApp> app;
};

}  // namespace

TEST_F(Banner, ShowsTwoSecondsAfterTheHomeScreenStartsAndScalesInElastically) {
    start(true);
    app->goHome();
    app->wait(1.9);
    EXPECT_FALSE(bannerShows());
    EXPECT_EQ(server.hits("/banner.png"), 0);
    ASSERT_TRUE(lltest::stepUntil(
        *app, [&] { return bannerShows(); }, 5));
    EXPECT_EQ(app->field("FirebaseManager", "isBannerShowedOnMain"), true);
    EXPECT_EQ(app->get("BannerImageBtn")["sprite"], "runtime/OurAppBanner");

    // The panel grows after 0.5 s, overshoots and settles; the close button follows after 2 s.
    ll::Object* panel = object("BannerPNLBtn");
    ll::Object* close = object("BannerCloseBtn");
    EXPECT_EQ(panel->transform().scale.x, 0.0f);
    app->wait(0.45);
    EXPECT_EQ(panel->transform().scale.x, 0.0f) << "still in its delay";
    float peak = 0;
    for (int i = 0; i < 60; ++i) {
        app->step(1);
        peak = std::max(peak, panel->transform().scale.x);
    }
    EXPECT_GT(peak, 1.05f) << "the elastic ease overshoots";
    EXPECT_EQ(close->transform().scale.x, 0.0f);
    app->wait(3);
    EXPECT_FLOAT_EQ(panel->transform().scale.x, 1.0f);
    EXPECT_FLOAT_EQ(close->transform().scale.y, 1.0f);

    app->click("BannerImageBtn");
    EXPECT_FALSE(bannerShows());
    EXPECT_EQ(app->cmd({{"cmd", "opened"}})["urls"], Json::array({"https://example.com/parking"}));
    visitAgain();
    app->wait(3);
    EXPECT_FALSE(bannerShows()) << "once per run";
    EXPECT_EQ(server.hits("/banner.png"), 2) << "the banner's and the exit screen's button's";
}

TEST_F(Banner, TheCloseButtonHidesIt) {
    start(true);
    app->goHome();
    ASSERT_TRUE(lltest::stepUntil(
        *app, [&] { return bannerShows(); }, 6));
    app->wait(4.5);
    app->click("BannerCloseBtn");
    EXPECT_FALSE(bannerShows());
    EXPECT_TRUE(app->cmd({{"cmd", "opened"}})["urls"].empty());
}

TEST_F(Banner, ASwitchArrivingAfterTwoSecondsWaitsForTheNextVisit) {
    start(false);
    app->goHome();
    app->wait(2.5);
    arrive();
    app->wait(3);
    EXPECT_FALSE(bannerShows()) << "the trigger has passed on this visit";
    visitAgain();
    ASSERT_TRUE(lltest::stepUntil(
        *app, [&] { return bannerShows(); }, 6));
}

TEST_F(Banner, AnOffSwitchAndAnUnarrivedOneShowNothing) {
    start(false);
    lltest::setField(*app, "FirebaseManager", "isBannerLoaded", true);  // arrived as "false"
    app->goHome();
    app->wait(3);
    EXPECT_FALSE(bannerShows());
    lltest::setRecord(*app, {{"enableOurAppsBanner", "true"}});
    lltest::setField(*app, "FirebaseManager", "isBannerLoaded", false);  // value not yet arrived
    visitAgain();
    app->wait(3);
    EXPECT_FALSE(bannerShows());
    EXPECT_EQ(server.hits("/banner.png"), 1) << "only the exit screen's button fetched it";
}

TEST_F(Banner, LeavingTheMainPanelDuringTheDownloadShowsNoneForTheRun) {
    start(true, "/held/banner.png");
    app->goHome();
    ASSERT_TRUE(lltest::stepUntil(*app, [&] { return server.hits("/held/banner.png") == 1; }));
    app->click("StartBtn");  // away from the main menu while the picture loads
    server.release();
    app->wait(1);
    app->click("CategarySelectionBack");
    app->wait(2);
    EXPECT_FALSE(bannerShows());
    visitAgain();
    app->wait(3);
    EXPECT_FALSE(bannerShows());
    EXPECT_EQ(server.hits("/held/banner.png"), 2) << "once for the banner, once on the exit screen";
}

TEST_F(Banner, AFailedDownloadKeepsTheBannerAwayForTheVisit) {
    start(true, "/missing");
    app->goHome();
    ASSERT_TRUE(lltest::stepUntil(
        *app, [&] { return !app->get("OurAppBanner")["activeSelf"].get<bool>(); }));
    EXPECT_EQ(server.hits("/missing"), 1);
    EXPECT_FALSE(bannerShows());
    EXPECT_TRUE(app->active("StartBtn")) << "the menu is untouched";
}

TEST_F(Banner, ALaunchPromotionUpInTheFirstSecondsHoldsTheTrigger) {
    start(true, "/banner.png", {{"fillRate", "0"}});  // the launch falls back to ours
    app->wait(1);
    lltest::setRecord(*app, {{"enableInterstitials", "true"}, {"interstitialOnLaunch", "true"}});
    lltest::setField(*app, "FirebaseManager", "ourAppInterstitialsList",
                     lltest::promoList(server, 1));
    // Game time at the home screen's start and at the banner's trigger, and
    // the frame counts of the trigger and of the promotion's close.
    double homeAt = -1, triggerAt = -1;
    long long triggerFrame = -1, closedFrame = -1;
    app->driver->runFrame = [&](double dt) {
        app->engine->frame(dt);
        const ll::Time& t = app->engine->time();
        if (homeAt < 0 && app->engine->scenes().activeSceneName() == "HomeScene") homeAt = t.time();
        if (triggerAt < 0 && FirebaseManager::instance->isBannerShowedOnMain) {
            triggerAt = t.time();
            triggerFrame = t.frameCount();
        }
    };
    app->wait(4.9);
    // Frames at a pace the picture's download keeps up with: the promotion
    // must come up within the banner's two seconds.
    for (int i = 0; i < 600 && !app->active("AdsManager/ourAd"); ++i) {
        app->step(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    ASSERT_TRUE(app->active("AdsManager/ourAd"));
    ASSERT_LT(app->engine->time().time() - homeAt, 2.0);
    app->wait(4);
    EXPECT_FALSE(bannerShows()) << "game time stands still under the promotion";
    app->click("CloseOurAppInterstitial");
    closedFrame = app->engine->time().frameCount();
    ASSERT_TRUE(lltest::stepUntil(
        *app, [&] { return bannerShows(); }, 8));
    EXPECT_GT(triggerFrame, closedFrame) << "the trigger waited for the close";
    EXPECT_NEAR(triggerAt - homeAt, 2.0, 1.5 / 60) << "two seconds of running game time";
}

// ---- the exit screen's promoted-app button --------------------------------------------

TEST(ExitButton, ShowsThePromotedAppsPictureAndOpensItsLink) {
    PromoServer server;
    TestApp app({.settings = {{"promo",
                               {{"ourAppIcon", server.url("/banner.png")},
                                {"ourAppLink", "https://example.com/parking"}}}}});
    app.goHome();
    app.click("Exit");
    app.step(3);
    ASSERT_TRUE(lltest::stepUntil(app, [&] { return server.hits("/banner.png") == 1; }));
    ASSERT_TRUE(lltest::stepUntil(
        app, [&] { return app.get("BannerImageBtn")["sprite"] == "runtime/OurAppButton"; }));
    EXPECT_FALSE(app.active("BannerImageBtn/Label")) << "the picture replaces the caption";
    app.click("BannerImageBtn");
    EXPECT_EQ(app.cmd({{"cmd", "opened"}})["urls"], Json::array({"https://example.com/parking"}));
}

TEST(ExitButton, WithoutAPictureKeepsItsCaptionAndStillOpensTheLink) {
    TestApp app({.settings = {{"promo", {{"ourAppLink", "https://example.com/parking"}}}}});
    app.goHome();
    app.click("Exit");
    app.step(10);
    EXPECT_TRUE(app.active("BannerImageBtn/Label"));
    EXPECT_EQ(app.get("BannerImageBtn")["sprite"], "ui/button");
    app.click("BannerImageBtn");
    EXPECT_EQ(app.cmd({{"cmd", "opened"}})["urls"], Json::array({"https://example.com/parking"}));
}

TEST(LevelCompletedButton, GetsThePictureAndAFailedDownloadLeavesTheScreenAsLaidOut) {
    PromoServer server;
    for (const char* icon : {"/banner.png", "/missing"}) {
        TestApp app({.settings = {{"promo",
                                   {{"ourAppIcon", server.url(icon)},
                                    {"ourAppLink", "https://example.com/parking"}}}}});
        app.goHome();
        app.engine->scenes().load("LevelCompleted");
        app.step(2);
        ASSERT_EQ(app.scene(), "LevelCompleted");
        auto* screen =
            app.engine->scenes().findPath("Canvas")->getComponent<LevelCompletedScript>();
        ASSERT_TRUE(
            lltest::stepUntil(app, [&] { return !screen->isRoutineRunning("OurBannerShow"); }));
        EXPECT_EQ(server.hits(icon), 1);
        bool ok = std::string(icon) == "/banner.png";
        EXPECT_EQ(app.get("BannerImageBtn")["sprite"], ok ? "runtime/OurAppButton" : "ui/button");
        EXPECT_TRUE(app.active("Canvas/Card/Next")) << "the screen stays whatever the download";
        app.click("BannerImageBtn");
        EXPECT_EQ(app.cmd({{"cmd", "opened"}})["urls"],
                  Json::array({"https://example.com/parking"}));
    }
}
