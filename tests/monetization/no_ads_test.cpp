// A user never sees more advertising than the switches allow: with every
// remote switch at its default (off), a walk through every screen shows no
// advertisement and no promotion, although every test advertisement fills.
#include "ads_support.h"

#include "platform/app/engine.h"

using ll::Json;
using lltest::TestApp;

TEST(NoAds, EverySwitchOffAWalkThroughEveryScreenShowsNone) {
    lltest::PromoServer server;
    // A feedback address gives the screens their rating prompt to open.
    TestApp app({.settings = {{"ads", {{"loadDelay", "0.2"}}},
                              {"promo", {{"ourAppIcon", server.url("/banner.png")}}},
                              {"feedbackEmail", "help@example.com"},
                              {"lookup", lltest::unansweredLookup()["lookup"]}}});
    // Promoted apps listed, as the database would list them: still nothing may show.
    lltest::setField(app, "FirebaseManager", "ourAppInterstitialsList",
                     lltest::promoList(server, 3));
    lltest::setField(app, "FirebaseManager", "isBannerLoaded", true);  // arrived, "false"

    int promotionFrames = 0, frames = 0;
    std::vector<std::string> scenes;
    app.driver->runFrame = [&](double dt) {
        app.engine->frame(dt);
        ++frames;
        auto& s = app.engine->scenes();
        if (scenes.empty() || scenes.back() != s.activeSceneName())
            scenes.push_back(s.activeSceneName());
        for (const char* p : {"AdsManager/ourAd", "BannerPNLBtn"})
            for (ll::Object* o : s.findAll(p))
                if (o->activeInHierarchy()) ++promotionFrames;
    };
    auto go = [&](std::initializer_list<const char*> clicks, double settle = 2.5) {
        for (const char* c : clicks) {
            Json hit = app.click(c);
            std::string control = hit["control"].is_string() ? hit["control"] : "";
            EXPECT_TRUE(control.ends_with(c)) << c << " was not pressed: " << hit.dump();
            app.step(3);
        }
        app.wait(settle);
    };

    app.cmd({{"cmd", "setPref"}, {"key", "LevelCompleted"}, {"value", 8}});  // test drive open
    app.goHome();
    app.wait(2.5);  // the home banner's trigger
    go({"StartBtn", "CategarySignsBtn", "mandatorySignsBtn", "mandatorySignsBack",
        "cautonarySignsBtn", "cautonarySignsBack", "informatorySignsBtn", "informatorySignsBack",
        "categarySignBack", "CategaryPracticBtn", "SelectLevel:1"});
    go({"close", "pause", "Home"});                    // from the driving level
    go({"StartBtn", "CategarySelectionPanel/panel"});  // the test drive
    go({"pause", "Home"});
    go({"LLTest"});
    go({"home"});  // from the quiz
    go({"CategarySelectionBack", "RTOtosearch"});
    go({"Home"});  // from the lookup
    go({"CategarySelectionBack", "Settings", "SettingsBack", "ShowRate", "closeRatePopup"});
    go({"TimedExam"});
    go({"menuPnl/home"});  // from the exam
    app.engine->scenes().load("LevelCompleted");
    app.wait(2.5);
    go({"closeRatePopup", "Home"});  // its rating prompt comes up after 2 s
    app.engine->scenes().load("LevelFailed");
    app.wait(2.5);
    go({"Home"});
    go({"Exit"});
    go({"ShowRate", "closeRatePopup", "exitNo"});

    for (const char* s : {"HomeScene", "GameScene", "DriveTest", "ExamScene", "RtoSearch",
                          "LevelCompleted", "LevelFailed", "ExitScene"})
        EXPECT_NE(std::find(scenes.begin(), scenes.end(), s), scenes.end()) << s << " not visited";
    Json state = lltest::adsState(app);
    EXPECT_TRUE(state["shows"].empty()) << state["shows"].dump();
    EXPECT_EQ(state["loaded"]["interstitial"], true) << "an advertisement was there to show";
    EXPECT_EQ(promotionFrames, 0);
    EXPECT_EQ(server.hits("/promo/0.png"), 0);
    EXPECT_GT(frames, 1500);
    EXPECT_EQ(app.field("FirebaseManager", "firbaseConfig")["interstitialOnLaunch"], "false");
}
