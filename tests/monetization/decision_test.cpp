// Which full-screen advertisement a screen's request shows, through the
// driver: the remote switches, the rotation turn, what the SDK and the second
// network have loaded and whether promoted apps are listed decide it.
#include "ads_support.h"

#include "platform/core/log.h"

using ll::Json;
using lltest::TestApp;

namespace {

enum class Op { Rotation, Launch };

struct Case {
    const char* name;
    Op op;
    bool rotation, turn, unity;
    bool interstitialLoaded, secondReady, promoted;
    const char* shown;  // "interstitial", "second", "ourApp" or "none"
    bool turnAfter;
    // Gates: both on unless a case turns one off.
    bool levelSelection = true, onLaunch = true;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// clang-format off
const Case kCases[] = {
    // rotation show                                 rot    turn   unity  inter  second promo  shown           turn after
    {"rotation, turn to second network, ready",      Op::Rotation, true,  true,  false, true,  true,  false, "second",       false},
    {"rotation, unity on plays no part",             Op::Rotation, true,  true,  true,  true,  true,  false, "second",       false},
    {"rotation, second not ready, promoted listed",  Op::Rotation, true,  true,  false, true,  false, true,  "ourApp",       false},
    {"rotation, second not ready, nothing listed",   Op::Rotation, true,  true,  false, true,  false, false, "none",         false},
    {"rotation, turn to SDK, loaded",                Op::Rotation, true,  false, true,  true,  true,  false, "interstitial", true},
    {"rotation, turn to SDK, not loaded, listed",    Op::Rotation, true,  false, false, false, true,  true,  "ourApp",       true},
    {"rotation, turn to SDK, not loaded, none",      Op::Rotation, true,  false, false, false, true,  false, "none",         true},
    {"fixed, second network preferred, ready",       Op::Rotation, false, true,  true,  true,  true,  false, "second",       true},
    {"fixed, second preferred, not ready, listed",   Op::Rotation, false, false, true,  true,  false, true,  "ourApp",       false},
    {"fixed, SDK, loaded",                           Op::Rotation, false, false, false, true,  true,  false, "interstitial", false},
    {"fixed, SDK, not loaded, listed",               Op::Rotation, false, true,  false, false, true,  true,  "ourApp",       true},
    {"fixed, SDK, not loaded, nothing listed",       Op::Rotation, false, true,  false, false, true,  false, "none",         true},
    // launch show
    {"launch, rotation: SDK, turn forced true",      Op::Launch,   true,  false, true,  true,  true,  false, "interstitial", true},
    {"launch, rotation: not loaded, listed",         Op::Launch,   true,  false, false, false, true,  true,  "ourApp",       true},
    {"launch, second network preferred, ready",      Op::Launch,   false, false, true,  true,  true,  false, "second",       false},
    {"launch, second preferred, not ready, none",    Op::Launch,   false, true,  true,  true,  false, false, "none",         true},
    {"launch, SDK, loaded",                          Op::Launch,   false, false, false, true,  true,  false, "interstitial", false},
    {"launch, SDK, not loaded, listed",              Op::Launch,   false, true,  false, false, true,  true,  "ourApp",       true},
    // gates
    {"rotation show with the level-selection gate off", Op::Rotation, true, true, false, true, true, true, "none", true, false, true},
    {"launch show with the launch switch off",       Op::Launch,   false, true,  false, true,  true,  true,  "none",         true, true, false},
    {"launch show ignores the level-selection gate", Op::Launch,   false, true,  false, true,  true,  true,  "interstitial", true, false, true},
};
// clang-format on

class Decision : public ::testing::TestWithParam<Case> {};

const char* sw(bool on) {
    return on ? "true" : "false";
}

}  // namespace

TEST_P(Decision, ShowsTheChosenSourceAndSetsTheTurn) {
    const Case& c = GetParam();
    lltest::PromoServer server;
    TestApp app({.settings = lltest::quickAds()});
    // Decided before the first loads end.
    lltest::setAds(app, "interstitial", {{"fillRate", c.interstitialLoaded ? 1 : 0}});
    lltest::setAds(app, "second", {{"fillRate", c.secondReady ? 1 : 0}});
    app.goHome();
    Json before = lltest::adsState(app);
    ASSERT_EQ(before["loaded"]["interstitial"], c.interstitialLoaded);
    ASSERT_EQ(before["loaded"]["second"], c.secondReady);
    ASSERT_TRUE(before["shows"].empty());

    lltest::setRecord(app, {{"enableInterstitials", "true"},
                            {"enableInterstitialOnLevelSelection", sw(c.levelSelection)},
                            {"interstitialOnLaunch", sw(c.onLaunch)},
                            {"enableRotationAdsPolicy", sw(c.rotation)},
                            {"enableUnityAds", sw(c.unity)}});
    lltest::setField(app, "AdsManager", "isGoogleAdMob", c.turn);
    lltest::setField(app, "FirebaseManager", "ourAppInterstitialsList",
                     lltest::promoList(server, c.promoted ? 3 : 0));

    lltest::call(
        app, "AdsManager",
        c.op == Op::Launch ? "ShowInterstitialOnLaunch" : "ShowRotationPolicyInterstitialAd");
    EXPECT_EQ(app.field("AdsManager", "isGoogleAdMob"), c.turnAfter);

    std::string shown = "none";
    lltest::stepUntil(
        app,
        [&] {
            Json s = lltest::adsState(app);
            if (!s["shows"].empty()) shown = s["shows"].back()["format"];
            if (app.active("AdsManager/ourAd")) shown = "ourApp";
            return shown != "none";
        },
        c.shown == std::string("none") ? 0.5 : 10);
    EXPECT_EQ(shown, c.shown);
    EXPECT_LE(lltest::adsState(app)["shows"].size(), 1u) << "one request, one advertisement";
    if (shown == "ourApp") {
        EXPECT_EQ(lltest::timeScale(app), 0.0) << "game time stops under the our-app interstitial";
    } else {
        EXPECT_EQ(lltest::timeScale(app), 1.0);
    }
    if (c.op == Op::Launch && c.onLaunch) {
        EXPECT_EQ(app.field("FirebaseManager", "firbaseConfig")["interstitialOnLaunch"], "false")
            << "the launch interstitial disarms itself";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Decision, ::testing::ValuesIn(kCases));

TEST(Rotation, AlternatesAndAFallbackStillFlipsTheTurn) {
    lltest::PromoServer server;
    TestApp app({.settings = lltest::quickAds()});
    lltest::setAds(app, "second", {{"fillRate", 0}});  // never ready
    app.goHome();
    lltest::setRecord(app, {{"enableInterstitials", "true"},
                            {"enableInterstitialOnLevelSelection", "true"},
                            {"enableRotationAdsPolicy", "true"}});
    lltest::setField(app, "FirebaseManager", "ourAppInterstitialsList",
                     lltest::promoList(server, 2));

    // 1st: the second network's turn; not ready, so the our-app interstitial.
    lltest::call(app, "AdsManager", "ShowRotationPolicyInterstitialAd");
    ASSERT_TRUE(lltest::stepUntil(app, [&] { return app.active("AdsManager/ourAd"); }));
    EXPECT_EQ(app.field("AdsManager", "isGoogleAdMob"), false);
    app.click("CloseOurAppInterstitial");
    // 2nd: the SDK interstitial.
    lltest::call(app, "AdsManager", "ShowRotationPolicyInterstitialAd");
    app.step(2);
    Json s = lltest::adsState(app);
    EXPECT_EQ(s["showing"], "interstitial");
    EXPECT_EQ(app.field("AdsManager", "isGoogleAdMob"), true);
    app.click("TestInterstitial/Close");
    app.step(2);
    EXPECT_TRUE(ll::log().contains("HandleInterstitialClosed event received"));
    // 3rd: the second network's turn again.
    lltest::call(app, "AdsManager", "ShowRotationPolicyInterstitialAd");
    ASSERT_TRUE(lltest::stepUntil(app, [&] { return app.active("AdsManager/ourAd"); }));
    EXPECT_EQ(app.pref("OurAdIdtoShow"), 2) << "entries 0 and 1 shown; 2 is past the end";
    EXPECT_EQ(server.hits("/promo/1.png"), 1);
    EXPECT_EQ(lltest::adsState(app)["shows"].size(), 1u);
}

TEST(LaunchInterstitial, DisarmedAfterUseAndReArmedByTheSwitch) {
    TestApp app({.settings = lltest::quickAds()});
    app.wait(1);
    // The switches arrive during the splash, as remote values would.
    lltest::setRecord(app, {{"enableInterstitials", "true"}, {"interstitialOnLaunch", "true"}});
    app.goHome();
    app.step(2);
    Json s = lltest::adsState(app);
    ASSERT_EQ(s["showing"], "interstitial") << "the first home start shows the launch ad";
    EXPECT_EQ(app.field("FirebaseManager", "firbaseConfig")["interstitialOnLaunch"], "false");
    app.click("TestInterstitial/Close");
    app.wait(0.5);  // the next interstitial loads

    auto homeAgain = [&] {
        app.click("Exit");
        app.step(3);
        EXPECT_EQ(app.scene(), "ExitScene");
        app.click("exitNo");
        app.step(3);
        EXPECT_EQ(app.scene(), "HomeScene");
    };
    homeAgain();
    EXPECT_EQ(lltest::adsState(app)["shows"].size(), 1u) << "disarmed: no second launch ad";

    lltest::setRecord(app, {{"interstitialOnLaunch", "true"}});  // switched on again remotely
    homeAgain();
    app.step(2);
    s = lltest::adsState(app);
    EXPECT_EQ(s["shows"].size(), 2u);
    EXPECT_EQ(s["showing"], "interstitial");
    EXPECT_EQ(app.field("FirebaseManager", "firbaseConfig")["interstitialOnLaunch"], "false");
}
