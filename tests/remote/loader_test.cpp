// The remote-configuration loader on the real scenes, with the headless
// database: the start-up sequence, the subscriptions, what each handler
// makes of a value, and the push-messaging handlers.
#include "monetization/FirebaseManager.h"
#include "platform/core/log.h"
#include "platform/remote/database.h"
#include "platform/remote/db_sync.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

namespace {

using ll::Json;
using lltest::AppOptions;
using lltest::TestApp;

constexpr const char* kUrl = "https://learner-lane-config.example";

struct LoaderRun {
    ll::HeadlessRealtimeDatabase* db = nullptr;
    std::unique_ptr<TestApp> app;
    Json record() { return app->field("FirebaseManager", "firbaseConfig"); }
};

LoaderRun start(Json settings, bool reachable = true,
                ll::SignInResult outcome = {ll::SignInResult::Status::Completed, {}}) {
    LoaderRun r;
    AppOptions o;
    o.memoryPrefs = true;
    o.settings = std::move(settings);
    o.configure = [&r, reachable, outcome](ll::EngineOptions& eo) {
        auto db = std::make_unique<ll::HeadlessRealtimeDatabase>();
        db->reachable = reachable;
        db->signInOutcome = outcome;
        r.db = db.get();
        eo.database = std::move(db);
    };
    r.app = std::make_unique<TestApp>(std::move(o));
    r.app->step(3);  // reachability, sign-in, subscriptions: a frame each
    return r;
}

Json configured() {
    return {{"remote", {{"databaseUrl", kUrl}, {"apiKey", "test-key"}}}};
}

bool logged(ll::LogLevel level, const std::string& text) {
    for (auto& l : ll::log().linesSince(0))
        if (l.level == level && l.text == text) return true;
    return false;
}

TEST(Loader, SignsInThenSubscribesEveryLocationInOrder) {
    LoaderRun r = start(configured());
    EXPECT_EQ(r.db->asked,
              (std::vector<std::string>{
                  "reachable " + std::string(kUrl), "signIn", "url " + std::string(kUrl),
                  "child OurAppsInterstitial", "value enableBannerAd",
                  "value enableInterstitialOnLevelSelection", "value enableInterstitials",
                  "value enableNativeAds", "value enableOurAppsBanner", "value enableRewardVideo",
                  "value enableRotationAdsPolicy", "value enableUnityAds",
                  "value interstitialOnLaunch", "value ratingFrequency",
                  "value OurAppsSlides/ourApp1icon", "value OurAppsSlides/ourApp1Link"}));
    EXPECT_EQ(r.app->engine->messaging().tokenReceived.size(), 1u);
    EXPECT_EQ(r.app->engine->messaging().messageReceived.size(), 1u);
}

TEST(Loader, OfflineOrUnreachableAtStartAsksForNothingAndSaysNothing) {
    {
        Json s = configured();
        s["remote"]["offline"] = "true";
        LoaderRun r = start(s);
        EXPECT_TRUE(r.db->asked.empty());
        EXPECT_EQ(r.app->engine->messaging().tokenReceived.size(), 0u);
    }
    {
        std::size_t before = 0;
        LoaderRun r = start(configured(), false);
        before = ll::log().size();
        r.app->step(5);
        EXPECT_EQ(r.db->asked, std::vector<std::string>{"reachable " + std::string(kUrl)});
        EXPECT_EQ(r.app->engine->messaging().tokenReceived.size(), 0u);
        for (auto& l : ll::log().linesSince(0))
            EXPECT_EQ(l.text.find("SignIn"), std::string::npos) << l.text;
        EXPECT_EQ(ll::log().size(), before);
        // Values offered later reach nobody: no subscription was made.
        r.db->put("", Json{{"enableInterstitials", "true"}});
        r.app->step(2);
        EXPECT_EQ(r.record()["enableInterstitials"], "false");
    }
}

TEST(Loader, ACanceledOrFailedSignInIsLoggedAndNothingMoreHappens) {
    LoaderRun canceled = start(configured(), true, {ll::SignInResult::Status::Canceled, {}});
    EXPECT_TRUE(logged(ll::LogLevel::Info, "SignInAnonymouslyAsync was canceled."));
    EXPECT_EQ(canceled.db->asked.back(), "signIn");
    EXPECT_EQ(canceled.app->engine->messaging().tokenReceived.size(), 1u);

    LoaderRun faulted = start(
        configured(), true, {ll::SignInResult::Status::Faulted, "HTTP 400: ADMIN_ONLY_OPERATION"});
    EXPECT_TRUE(
        logged(ll::LogLevel::Info,
               "SignInAnonymouslyAsync encountered an error: HTTP 400: ADMIN_ONLY_OPERATION"));
    EXPECT_EQ(faulted.db->asked.back(), "signIn");
}

// One location, the value the database holds there (absent when null),
// and what the record (or the banner flag) then holds.
struct Conversion {
    const char* path;
    Json value;
    const char* field;
    Json expected;
    const char* logPart;  // a log line containing this, or empty
};

void PrintTo(const Conversion& c, std::ostream* os) {
    *os << c.path << " = " << c.value.dump();
}

class Conversions : public ::testing::TestWithParam<Conversion> {};

TEST_P(Conversions, TheRecordHoldsTheValuesTextForm) {
    const Conversion& c = GetParam();
    LoaderRun r = start(configured());
    Json tree = Json::object();
    if (!c.value.is_null()) ll::writeDbValue(tree, c.path, c.value);
    tree["enableRewardVideo"] = "true";  // something always arrives
    std::size_t before = ll::log().size();
    r.db->put("", tree);
    r.app->step(1);
    EXPECT_EQ(r.record()["enableRewardVideo"], "true");
    Json got = std::string(c.field) == "isBannerLoaded" ? r.app->field("FirebaseManager", c.field)
                                                        : r.record()[c.field];
    EXPECT_EQ(got, c.expected) << c.path << " = " << c.value.dump();
    bool found = false;
    for (auto& l : ll::log().linesSince(before))
        if (*c.logPart && l.text.find(c.logPart) != std::string::npos) found = true;
    EXPECT_EQ(found, *c.logPart != 0) << c.logPart;
}

INSTANTIATE_TEST_SUITE_P(
    Values, Conversions,
    ::testing::Values(
        Conversion{"enableInterstitials", "true", "enableInterstitials", "true", ""},
        Conversion{"enableInterstitials", true, "enableInterstitials", "True", ""},
        Conversion{"enableInterstitials", false, "enableInterstitials", "False", ""},
        Conversion{"enableInterstitials", 1, "enableInterstitials", "1", ""},
        Conversion{"enableInterstitials", 2.5, "enableInterstitials", "2.5", ""},
        Conversion{"enableInterstitials", 3.0, "enableInterstitials", "3", ""},
        Conversion{"enableInterstitials", Json{{"on", "true"}}, "enableInterstitials", "false",
                   "holds an object"},
        Conversion{"enableInterstitials", Json::array({"true"}), "enableInterstitials", "false",
                   "holds an object"},
        Conversion{"interstitialOnLaunch", "TRUE", "interstitialOnLaunch", "TRUE", ""},
        Conversion{"ratingFrequency", 5, "ratingFrequency", 5, ""},
        Conversion{"ratingFrequency", -3, "ratingFrequency", -3, ""},
        Conversion{"ratingFrequency", "12", "ratingFrequency", 12, ""},
        Conversion{"ratingFrequency", " 7 ", "ratingFrequency", 7, ""},
        Conversion{"ratingFrequency", 4.0, "ratingFrequency", 4, ""},
        Conversion{"ratingFrequency", "7.5", "ratingFrequency", 1, "not a whole number"},
        Conversion{"ratingFrequency", 7.5, "ratingFrequency", 1, "not a whole number"},
        Conversion{"ratingFrequency", "ten", "ratingFrequency", 1, "not a whole number"},
        Conversion{"ratingFrequency", 2147483648LL, "ratingFrequency", 1, "not a whole number"},
        Conversion{"ratingFrequency", true, "ratingFrequency", 1, "not a whole number"},
        Conversion{"ratingFrequency", nullptr, "ratingFrequency", 0, ""},
        Conversion{"OurAppsSlides/ourApp1icon", "https://cdn.example/i.png", "ourAppIcon",
                   "https://cdn.example/i.png", ""},
        Conversion{"OurAppsSlides/ourApp1Link", "https://store.example/app", "ourAppLink",
                   "https://store.example/app", ""},
        Conversion{"enableOurAppsBanner", "false", "isBannerLoaded", true, ""},
        Conversion{"enableOurAppsBanner", nullptr, "isBannerLoaded", false, ""}));

TEST(Loader, AnEmptiedLocationKeepsTheTextButZeroesTheRatingFrequency) {
    LoaderRun r = start(configured());
    r.db->put("", Json{{"enableBannerAd", "true"}, {"ratingFrequency", 4}});
    r.app->step(1);
    r.db->put("enableBannerAd", nullptr);
    r.db->put("ratingFrequency", nullptr);
    r.app->step(1);
    EXPECT_EQ(r.record()["enableBannerAd"], "true");
    EXPECT_EQ(r.record()["ratingFrequency"], 0);
}

TEST(Loader, ADatabaseErrorIsLoggedAtItsLocationsLevelAndLeavesTheOthers) {
    LoaderRun r = start(configured());
    r.db->refuse("enableNativeAds", "Permission denied");
    r.db->refuse("OurAppsSlides/ourApp1icon", "Permission denied: slides");
    r.db->refuse("OurAppsInterstitial", "Permission denied: list");
    r.db->put("", Json{{"enableNativeAds", "true"},
                       {"enableBannerAd", "true"},
                       {"OurAppsSlides", {{"ourApp1icon", "x"}, {"ourApp1Link", "https://l"}}}});
    r.app->step(1);
    EXPECT_TRUE(logged(ll::LogLevel::Info, "Permission denied"));
    EXPECT_TRUE(logged(ll::LogLevel::Error, "Permission denied: slides"));
    EXPECT_TRUE(logged(ll::LogLevel::Error, "Permission denied: list"));
    Json rec = r.record();
    EXPECT_EQ(rec["enableNativeAds"], "false");
    EXPECT_EQ(rec["ourAppIcon"], "");
    EXPECT_EQ(rec["enableBannerAd"], "true");
    EXPECT_EQ(rec["ourAppLink"], "https://l");
}

TEST(Loader, PromotedAppsAreAppendedInKeyOrderAndOddEntriesDoNotBreakTheList) {
    LoaderRun r = start(configured());
    r.db->put("", Json{{"OurAppsInterstitial",
                        {{"-Nb", {{"icon", "https://i.example/2.png"}, {"link", "https://s.example/2"}}},
                         {"-Na", {{"icon", "https://i.example/1.png"}, {"link", "https://s.example/1"}}},
                         {"-Nc", "not an entry"},
                         {"-Nd", {{"icon", 5}}}}}});
    r.app->step(1);
    EXPECT_EQ(r.app->field("FirebaseManager", "ourAppInterstitialsList"),
              Json::parse(R"([{"icon":"https://i.example/1.png","link":"https://s.example/1"},
                              {"icon":"https://i.example/2.png","link":"https://s.example/2"},
                              {"icon":"","link":""}])"));
    EXPECT_TRUE(logged(ll::LogLevel::Info,
                       R"({"icon":"https://i.example/1.png","link":"https://s.example/1"})"));
    EXPECT_TRUE(logged(ll::LogLevel::Info,
                       "Remote configuration: the promoted-app entry \"-Nc\" is not an object; it "
                       "is left out"));
}

// Addresses from the database follow the rules of the settings' links: an
// entry or a slide with a refused one is left out with one error line, and
// nothing refused is ever opened or fetched.
TEST(Loader, AddressesFromTheDatabaseFollowTheLinkRules) {
    LoaderRun r = start(configured());
    ll::log().clear();
    r.db->put("", Json{{"OurAppsInterstitial",
                        {{"-Na", {{"icon", "https://i.example/1.png"},
                                  {"link", "https://store.example@127.0.0.1/app"}}},
                         {"-Nb", {{"icon", "http://user:pw@i.example/2.png"},
                                  {"link", "https://s.example/2"}}},
                         {"-Nc", {{"icon", "file:///etc/passwd"}, {"link", "https://s.example/3"}}},
                         {"-Nd", {{"icon", "https://i.example/4.png"}, {"link", "https://s.example/4"}}}}},
                       {"OurAppsSlides",
                        {{"ourApp1icon", "https://i.example/slide.png"},
                         {"ourApp1Link", "https://store.example@evil.example/app"}}}});
    r.app->step(1);
    EXPECT_EQ(r.app->field("FirebaseManager", "ourAppInterstitialsList"),
              Json::parse(R"([{"icon":"https://i.example/4.png","link":"https://s.example/4"}])"));
    Json rec = r.record();
    EXPECT_EQ(rec["ourAppIcon"], "https://i.example/slide.png");
    EXPECT_EQ(rec["ourAppLink"], "") << "the refused link is not taken";
    int lines = 0;
    for (auto& l : ll::log().linesSince(0))
        if (l.level == ll::LogLevel::Error && (l.text.find("it is left out") != std::string::npos ||
                                               l.text.find("keeps its value") != std::string::npos))
            ++lines;
    EXPECT_EQ(lines, 4);
}

TEST(Loader, PushMessagesAreLoggedWithoutTheToken) {
    LoaderRun r = start(configured());
    auto& m = r.app->engine->messaging();
    m.deliverToken({"device-token-5f2a9c"});
    m.deliverMessage({{"campaign-sender", {{"k", "v"}}}});
    EXPECT_TRUE(logged(ll::LogLevel::Info, "Received a registration token"));
    EXPECT_TRUE(logged(ll::LogLevel::Info, "Received a new message from: campaign-sender"));
    for (auto& l : ll::log().linesSince(0))
        EXPECT_EQ(l.text.find("device-token-5f2a9c"), std::string::npos) << l.text;
}

}  // namespace
