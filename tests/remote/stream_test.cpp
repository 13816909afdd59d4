// The remote configuration end to end: the app, driven through the driver,
// against the local stand-in of the hosted database and its sign-in
// services. Values arrive and change during the run, the screens act on
// them, and faults of the connection are survived without losing or
// repeating anything.
#include "remote_fixture.h"

#include <gtest/gtest.h>

namespace {

using ll::Json;
using lltest::kSampleIcons;
using lltest::RemoteTest;
using lltest::TestApp;

void homeAgain(TestApp& app) {
    app.click("Exit");
    app.step(2);
    ASSERT_EQ(app.scene(), "ExitScene");
    app.click("exitNo");
    app.step(2);
    ASSERT_EQ(app.scene(), "HomeScene");
}

// The launch interstitial: the advertising SDK's, or the our-app one.
bool fullScreenAdUp(TestApp& app) {
    return app.cmd({{"cmd", "ads"}})["showing"] == "interstitial" || app.active("AdsManager/ourAd");
}

void closeFullScreenAd(TestApp& app) {
    if (app.active("AdsManager/ourAd"))
        app.click("CloseOurAppInterstitial");
    else
        app.click("TestInterstitial/Close");
    app.step(2);
}

TEST_F(RemoteTest, SwitchesArriveAndChangeDuringTheRunAndTheScreensActOnThem) {
    db.set("enableInterstitials", "true");
    auto app = launch();
    app->goHome();
    ASSERT_TRUE(until(*app, [&] { return record(*app)["enableInterstitials"] == "true"; }));
    Json rec = record(*app);
    EXPECT_EQ(rec["ratingFrequency"], 3);
    EXPECT_EQ(rec["ourAppLink"], "https://example.org/learner-lane/apps/sign-quiz");
    EXPECT_EQ(icons(*app), kSampleIcons);

    // A boolean true is not the switch's text "true": the launch
    // interstitial stays unarmed, and a home-screen start leaves it alone.
    db.set("interstitialOnLaunch", true);
    ASSERT_TRUE(until(*app, [&] { return record(*app)["interstitialOnLaunch"] == "True"; }));
    homeAgain(*app);
    EXPECT_EQ(record(*app)["interstitialOnLaunch"], "True");

    EXPECT_FALSE(fullScreenAdUp(*app));

    // The text "true" arms it mid-run; the next home-screen start shows it
    // and uses it up.
    db.set("interstitialOnLaunch", "true");
    ASSERT_TRUE(until(*app, [&] { return record(*app)["interstitialOnLaunch"] == "true"; }));
    homeAgain(*app);
    EXPECT_EQ(record(*app)["interstitialOnLaunch"], "false");
    ASSERT_TRUE(until(
        *app, [&] { return fullScreenAdUp(*app); }, 5));
    closeFullScreenAd(*app);
    EXPECT_FALSE(fullScreenAdUp(*app));

    // The exit screen's promoted-app button opens the link as it is now.
    db.set("OurAppsSlides/ourApp1Link", "https://example.org/learner-lane/apps/new-one");
    ASSERT_TRUE(until(*app, [&] {
        return record(*app)["ourAppLink"] == "https://example.org/learner-lane/apps/new-one";
    }));
    app->click("Exit");
    app->step(2);
    app->click("BannerImageBtn");
    auto opened = app->cmd({{"cmd", "opened"}})["urls"];
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), "https://example.org/learner-lane/apps/new-one");
}

TEST_F(RemoteTest, PromotedAppsAreAppendedAndNeverShortened) {
    auto app = launch();
    ASSERT_TRUE(until(*app, [&] { return list(*app).size() == 3; }));
    EXPECT_EQ(icons(*app), kSampleIcons);

    db.set("OurAppsInterstitial/-Nsample04",
           {{"icon", "https://example.org/i4.png"}, {"link", "https://example.org/a4"}});
    ASSERT_TRUE(until(*app, [&] { return list(*app).size() == 4; }));
    EXPECT_EQ(list(*app)[3],
              Json({{"icon", "https://example.org/i4.png"}, {"link", "https://example.org/a4"}}));

    // Deleting or changing a child leaves the list as it is; a child whose
    // key sorts first still arrives last.
    db.remove("OurAppsInterstitial/-Nsample02");
    db.set("OurAppsInterstitial/-Nsample03/icon", "https://example.org/changed.png");
    ASSERT_TRUE(settle(*app));
    EXPECT_EQ(list(*app).size(), 4u);
    EXPECT_EQ(icons(*app)[1], kSampleIcons[1]);
    db.set("OurAppsInterstitial/-Naaa",
           {{"icon", "https://example.org/i0.png"}, {"link", "https://example.org/a0"}});
    ASSERT_TRUE(until(*app, [&] { return list(*app).size() == 5; }));
    EXPECT_EQ(icons(*app)[4], "https://example.org/i0.png");
}

TEST_F(RemoteTest, TheBannerSwitchArrivingAsFalseStillMarksTheBannerLoaded) {
    db.remove("enableOurAppsBanner");
    auto app = launch();
    ASSERT_TRUE(settle(*app));
    EXPECT_EQ(app->field("FirebaseManager", "isBannerLoaded"), false);
    db.set("enableOurAppsBanner", "false");
    ASSERT_TRUE(
        until(*app, [&] { return app->field("FirebaseManager", "isBannerLoaded") == true; }));
    EXPECT_EQ(record(*app)["enableOurAppsBanner"], "false");
}

TEST_F(RemoteTest, ALocationTheDatabaseRefusesLeavesTheOthersWorking) {
    db.deny("enableNativeAds");
    db.set("enableNativeAds", "true");
    db.set("enableBannerAd", "true");
    auto app = launch();
    ASSERT_TRUE(until(*app, [&] { return record(*app)["enableBannerAd"] == "true"; }));
    EXPECT_EQ(icons(*app), kSampleIcons);
    ASSERT_TRUE(until(*app, [&] { return logHas("Permission denied"); }));
    EXPECT_EQ(record(*app)["enableNativeAds"], "false");
    // The root could not be read, so every other location has its own stream.
    ASSERT_TRUE(db.waitFor([](auto& st) { return st.openPaths.size() == 12; }));
    auto s = db.stats();
    EXPECT_EQ(std::count(s.openPaths.begin(), s.openPaths.end(), ""), 0);
    db.set("enableUnityAds", "true");
    ASSERT_TRUE(until(*app, [&] { return record(*app)["enableUnityAds"] == "true"; }));

    // Reading refused later, while streaming: that location ends, the rest go on.
    db.deny("enableUnityAds");
    db.set("enableUnityAds", "false");
    ASSERT_TRUE(settle(*app));
    EXPECT_EQ(record(*app)["enableUnityAds"], "true");
}

TEST_F(RemoteTest, OfflineAtStartKeepsEveryDefaultEvenWhenTheServiceIsThere) {
    Json s = db.appSettings();
    s["remote"]["offline"] = "true";
    auto app = launch(s);
    app->goHome();
    Json defaults = record(*app);
    runFor(*app, 0.5);
    EXPECT_TRUE(db.received().empty());
    EXPECT_EQ(record(*app), defaults);
    EXPECT_EQ(record(*app)["enableInterstitials"], "false");
}

// A database host that does not resolve: offline for the run, and the
// sign-in service (the stand-in) hears nothing.
TEST_F(RemoteTest, AnUnreachableDatabaseMeansOfflineForTheRun) {
    Json s = db.appSettings();
    s["remote"]["databaseUrl"] = "https://learner-lane-config.invalid";
    auto app = launch(s);
    app->goHome();
    runFor(*app, 2.5);
    EXPECT_TRUE(db.received().empty());
    EXPECT_EQ(record(*app)["ratingFrequency"], 1);
    EXPECT_FALSE(logHas("SignInAnonymouslyAsync"));
}

TEST_F(RemoteTest, AFailedSignInIsNotTriedAgainWhenTheServiceComesBack) {
    int port = db.port();
    db.stop();
    standin::RemoteServer later(lltest::kApiKey, standin::sampleTree());
    Json s = later.appSettings();
    for (auto& [k, v] : s["remote"].items())
        if (k != "apiKey") v = "http://127.0.0.1:" + std::to_string(port);
    auto app = launch(s);
    ASSERT_TRUE(
        until(*app, [&] { return logHas("SignInAnonymouslyAsync encountered an error: "); }));
    ASSERT_GT(later.start(port), 0);
    runFor(*app, 0.5);
    EXPECT_TRUE(later.received().empty());
    EXPECT_EQ(record(*app)["ratingFrequency"], 1);
    EXPECT_TRUE(list(*app).empty());
}

TEST_F(RemoteTest, ADroppedConnectionRecoversWithoutLosingOrRepeatingEntries) {
    auto app = launch();
    ASSERT_TRUE(until(*app, [&] { return list(*app).size() == 3; }));
    db.dropStreams();
    db.set("OurAppsInterstitial/-Nsample04",
           {{"icon", "https://example.org/i4.png"}, {"link", "https://example.org/a4"}});
    db.set("enableBannerAd", "true");
    ASSERT_TRUE(until(*app, [&] { return record(*app)["enableBannerAd"] == "true"; }));
    ASSERT_TRUE(settle(*app));
    EXPECT_EQ(list(*app).size(), 4u);
    EXPECT_GE(db.stats().streamsOpened, 2);
    EXPECT_TRUE(logHas("Remote database: the stream of the database stopped"));
}

TEST_F(RemoteTest, RevokedAndExpiringTokensAreRenewedAndTheStreamResumes) {
    db.setTokenLifetime(1);
    auto app = launch();
    ASSERT_TRUE(until(*app, [&] { return list(*app).size() == 3; }));
    // Renewed before they run out; the stream reopens with the new token.
    ASSERT_TRUE(until(*app, [&] { return db.stats().renewals >= 2; }));
    ASSERT_TRUE(settle(*app));
    db.revokeAuth();
    ASSERT_TRUE(settle(*app));
    EXPECT_TRUE(logHas("was revoked; renewing it"));
    auto s = db.stats();
    EXPECT_EQ(s.signUps, 1);
    EXPECT_GE(s.renewals, 3);
    EXPECT_EQ(list(*app).size(), 3u);

    // What went over the wire, as the services expect it.
    bool signUp = false, renewal = false, stream = false;
    for (auto& r : db.received()) {
        if (r.path == "/v1/accounts:signUp") {
            signUp = true;
            EXPECT_EQ(r.contentType, "application/json");
            EXPECT_EQ(r.body, R"({"returnSecureToken":true})");
            EXPECT_EQ(r.query, std::string("key=") + lltest::kApiKey);
        } else if (r.path == "/v1/token") {
            renewal = true;
            EXPECT_EQ(r.contentType, "application/x-www-form-urlencoded");
            EXPECT_EQ(r.body.rfind("grant_type=refresh_token&refresh_token=", 0), 0u) << r.body;
        } else if (r.path == "/.json") {
            stream = true;
            EXPECT_EQ(r.accept, "text/event-stream");
            EXPECT_EQ(r.query.rfind("auth=standin.", 0), 0u) << r.query;
        }
    }
    EXPECT_TRUE(signUp && renewal && stream);
}

TEST_F(RemoteTest, ARefusedRenewalSignsInAgain) {
    db.setTokenLifetime(1);
    db.refuseRenewals(true);
    auto app = launch();
    ASSERT_TRUE(until(*app, [&] { return db.stats().signUps >= 2; }));
    ASSERT_TRUE(settle(*app));
    EXPECT_TRUE(logHas("Remote database: signed in again"));
    EXPECT_EQ(list(*app).size(), 3u);
}

// A service that revokes every token as soon as a stream uses it, and refuses
// every renewal: the client once renewed and reconnected with no pause (59
// renewals in 15 s) and signed up anew each time (30 accounts in 15 s).
TEST_F(RemoteTest, RevocationsWaitTheGrowingPauseAndSignUpsStayAtOneMore) {
    auto o = lltest::quickOptions();
    o.firstRetrySeconds = 0.2;
    o.maxRetrySeconds = 1;
    auto app = launch(db.appSettings(), o);
    ASSERT_TRUE(until(*app, [&] { return list(*app).size() == 3; }));
    db.refuseRenewals(true);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (std::chrono::steady_clock::now() < end) {
        db.revokeAuth();
        runFor(*app, 0.02);
    }
    auto s = db.stats();
    EXPECT_LE(s.signUps, 2) << "the first sign-in and one more";
    // Pauses of 0.2, 0.4, 0.8 and then 1 s (less a little spread) in 4 s.
    EXPECT_LE(s.renewals, 9);
    EXPECT_LE(s.streamsOpened, 10);
    EXPECT_TRUE(logHas("a new sign-in was made once in this run already"));
    // The stream comes back once the service behaves.
    db.refuseRenewals(false);
    EXPECT_TRUE(settle(*app, 15));
    EXPECT_EQ(list(*app).size(), 3u);
}

// Outside input the client must survive: raw bytes on the stream, then the
// log line that says what happened.
struct BadStream {
    const char* name;
    std::string bytes;
    const char* logPart;
};

void PrintTo(const BadStream& b, std::ostream* os) {
    *os << b.name;
}

class BadInput : public RemoteTest, public ::testing::WithParamInterface<BadStream> {};

TEST_P(BadInput, IsLoggedAndSurvivedWithNothingHalfApplied) {
    auto app = launch();
    ASSERT_TRUE(until(*app, [&] { return list(*app).size() == 3; }));
    Json before = record(*app);
    db.sendRaw(GetParam().bytes);
    ASSERT_TRUE(until(*app, [&] { return logHas(GetParam().logPart); })) << GetParam().logPart;
    ASSERT_TRUE(settle(*app));
    Json after = record(*app);
    after["enableRewardVideo"] = before["enableRewardVideo"];
    EXPECT_EQ(after, before);
    EXPECT_EQ(icons(*app), kSampleIcons);
}

std::string deep(int levels) {
    return std::string(static_cast<std::size_t>(levels), '[') +
           std::string(static_cast<std::size_t>(levels), ']');
}

INSTANTIATE_TEST_SUITE_P(
    Streams, BadInput,
    ::testing::Values(
        BadStream{"BrokenJson", "event: put\ndata: {\"path\":\"/enableBannerAd\",\"data\":\"tr\n\n",
                  "\"put\" event that cannot be read"},
        BadStream{"PutWithoutPath",
                  "event: put\ndata: {\"data\":{\"enableBannerAd\":\"true\"}}\n\n",
                  "\"put\" event that cannot be read"},
        BadStream{"PatchOfAText", "event: patch\ndata: {\"path\":\"/\",\"data\":\"true\"}\n\n",
                  "\"patch\" event that cannot be read"},
        BadStream{
            "DeepNesting",
            "event: put\ndata: {\"path\":\"/enableBannerAd\",\"data\":" + deep(5000) + "}\n\n",
            "\"put\" event that cannot be read"},
        BadStream{"HugeEvent",
                  "event: put\ndata: {\"path\":\"/enableBannerAd\",\"data\":\"" +
                      std::string(300 * 1024, 'x') + "\"}\n\n",
                  "an event larger than"},
        BadStream{"EndlessLine", "event: put\ndata: " + std::string(300 * 1024, 'y'),
                  "an event larger than"},
        BadStream{"ValuesOfOddTypes",
                  "event: patch\ndata: {\"path\":\"/\",\"data\":{\"enableBannerAd\":{\"on\":true},"
                  "\"ratingFrequency\":\"often\",\"OurAppsSlides\":{\"ourApp1Link\":[1,2]}}}\n\n",
                  "\"enableBannerAd\" holds an object"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(RemoteTest, RedirectsAreFollowedKeepingTheQueryAndLoopsAreCut) {
    db.setRedirect("once");
    auto app = launch();
    ASSERT_TRUE(until(*app, [&] { return list(*app).size() == 3; }));
    bool followed = false;
    for (auto& r : db.received())
        if (r.path == "/.json" && r.query.find("redirected=1") != std::string::npos &&
            r.query.find("auth=standin.") != std::string::npos)
            followed = true;
    EXPECT_TRUE(followed);

    db.setRedirect("loop");
    db.dropStreams();
    ASSERT_TRUE(until(*app, [&] { return logHas("too many redirects"); }));
    db.set("enableBannerAd", "true");
    runFor(*app, 0.3);
    EXPECT_EQ(record(*app)["enableBannerAd"], "false");
    db.setRedirect("");
    ASSERT_TRUE(until(*app, [&] { return record(*app)["enableBannerAd"] == "true"; }));
    EXPECT_EQ(list(*app).size(), 3u);
}

TEST_F(RemoteTest, ASilentStreamIsTakenForDeadAndOpenedAgain) {
    auto app = launch();
    ASSERT_TRUE(until(*app, [&] { return list(*app).size() == 3; }));
    db.setSilent(true);
    db.set("enableBannerAd", "true");  // held back by the silent server
    ASSERT_TRUE(until(*app, [&] { return logHas("nothing arrived for 1.0 s"); }));
    EXPECT_EQ(record(*app)["enableBannerAd"], "false");
    db.setSilent(false);
    ASSERT_TRUE(until(*app, [&] { return record(*app)["enableBannerAd"] == "true"; }));
    EXPECT_EQ(list(*app).size(), 3u);
}

TEST_F(RemoteTest, ASlowSignInNeverHoldsTheFrames) {
    db.setDelayMs(2000);
    auto app = launch();
    // The splash's five seconds of game time pass while the sign-in waits.
    app->goHome();
    EXPECT_EQ(db.stats().signUps, 0);
    ASSERT_TRUE(until(*app, [&] {
        return logHas("SignInAnonymouslyAsync encountered an error: Operation timed out");
    }));
    EXPECT_EQ(record(*app)["ratingFrequency"], 1);
}

TEST_F(RemoteTest, NoLogLineOrDriverFieldCarriesTheKeyOrATokenOrTheirRefusals) {
    db.setTokenLifetime(1);
    auto app = launch();
    ASSERT_TRUE(until(*app, [&] { return db.stats().renewals >= 1; }));
    db.revokeAuth();
    ASSERT_TRUE(settle(*app));
    std::vector<std::string> secrets = {lltest::kApiKey};
    for (auto& r : db.received()) {
        auto at = r.query.find("auth=");
        if (at != std::string::npos) secrets.push_back(r.query.substr(at + 5, 40));
        at = r.body.find("refresh_token=");
        if (at != std::string::npos) secrets.push_back(r.body.substr(at + 14, 40));
    }
    ASSERT_GE(secrets.size(), 3u);
    std::string fields =
        app->cmd({{"cmd", "field"}, {"script", "FirebaseManager"}, {"field", "firbaseConfig"}})
            .dump();
    for (auto& l : ll::log().linesSince(0))
        for (auto& s : secrets) EXPECT_EQ(l.text.find(s), std::string::npos) << l.text;
    for (auto& s : secrets) EXPECT_EQ(fields.find(s), std::string::npos);
}

}  // namespace
