// The result screens and the unlocking rule.
#include "support/test_app.h"

#include "driving/Results.h"
#include "monetization/AdsManager.h"
#include "platform/core/prefs.h"

#include <gtest/gtest.h>

#include <optional>

using ll::Json;
using lltest::AppOptions;
using lltest::TestApp;

namespace {

struct UnlockCase {
    std::optional<int> count;  // empty: the key is absent
    int track;
    std::optional<int> after;  // empty: nothing written
};

class Unlocking : public ::testing::TestWithParam<UnlockCase> {};

// Opens a result screen with the shared managers alive, as after a level.
void openResult(TestApp& app, const char* scene, int track) {
    app.goHome();
    app.cmd({{"cmd", "setPref"}, {"key", "SelectedTrack"}, {"value", track}});
    app.engine->scenes().load(scene);
    app.step(1);
    ASSERT_EQ(app.scene(), scene);
}

}  // namespace

TEST_P(Unlocking, RaisesTheCountOnlyForTheHighestOpenLevel) {
    const UnlockCase& c = GetParam();
    TestApp app(AppOptions{.memoryPrefs = true});
    if (c.count) app.cmd({{"cmd", "setPref"}, {"key", "LevelCompleted"}, {"value", *c.count}});
    app.cmd({{"cmd", "setPref"}, {"key", "SelectedTrack"}, {"value", c.track}});
    recordLevelCompleted();
    EXPECT_EQ(app.pref("LevelCompleted"), c.after ? *c.after : c.count.value_or(-999));
}

INSTANTIATE_TEST_SUITE_P(
    Counts, Unlocking,
    ::testing::Values(UnlockCase{std::nullopt, 0, 2},  // fresh install, level 1
                      UnlockCase{2, 0, std::nullopt},  // level 1 again
                      UnlockCase{3, 1, std::nullopt},  // a lower level
                      UnlockCase{3, 2, 4},             // the highest open level
                      UnlockCase{7, 6, 8},             // level 7 opens the test drive
                      UnlockCase{8, 7, 9},             // the test drive, first time
                      UnlockCase{9, 7, std::nullopt},  // never past 9
                      UnlockCase{2147483647, 7, std::nullopt}, UnlockCase{1, 2147483647, 2}));

TEST(LevelCompletedScreen, NextGoesToThePanelOfTheNextStep) {
    struct Case {
        int track;
        const char* scene;
        const char* panel;  // shown on the home screen; null: no panel check
    };
    for (Case c :
         {Case{0, "HomeScene", "levelSelectionPanel"}, Case{5, "HomeScene", "levelSelectionPanel"},
          Case{-1, "HomeScene", "levelSelectionPanel"},
          Case{6, "HomeScene", "CategarySelectionPanel"}, Case{7, "HomeScene", "mainScreenPanel"},
          Case{8, "LevelCompleted", nullptr}}) {
        SCOPED_TRACE(c.track);
        TestApp app(AppOptions{.memoryPrefs = true});
        openResult(app, "LevelCompleted", c.track);
        app.click("Next");
        app.step(2);
        EXPECT_EQ(app.scene(), c.scene);
        if (c.panel) {
            EXPECT_TRUE(app.active(c.panel));
        }
        AdsManager* ads = AdsManager::adsManager.get();
        ASSERT_TRUE(ads);
        EXPECT_FALSE(ads->fromLevelCompleted || ads->from7LevelCompleted)
            << "the home screen used its hint";
    }
}

TEST(ResultScreens, BackKeyAndHomeGoHomeWithoutAHintAndRetryReplays) {
    for (const char* scene : {"LevelCompleted", "LevelFailed"}) {
        SCOPED_TRACE(scene);
        for (const char* how : {"back", "Home", "Retry"}) {
            SCOPED_TRACE(how);
            TestApp app(AppOptions{.memoryPrefs = true});
            openResult(app, scene, 6);
            std::string(how) == "back" ? app.back() : void(app.click(how));
            app.step(2);
            bool retry = std::string(how) == "Retry";
            EXPECT_EQ(app.engine->scenes().loadHistory().back().name,
                      retry ? "GameScene" : "HomeScene");
            if (!retry) {
                EXPECT_TRUE(app.active("mainScreenPanel"));
            }
        }
    }
}

TEST(LevelCompletedScreen, AsksForTheRatingTwoSecondsAfterItOpens) {
    TestApp app(AppOptions{.settings = {{"feedbackEmail", "feedback@learnerlane.example"}},
                           .memoryPrefs = true});
    openResult(app, "LevelCompleted", 0);
    app.wait(1.9);
    EXPECT_FALSE(app.active("RateUs/panel"));
    app.wait(0.2);
    EXPECT_TRUE(app.active("RateUs/panel"));
}

TEST(LevelCompletedScreen, OffersOnlyWhatIsConfigured) {
    // No feedback address, no store page on this platform, no promoted app:
    // no prompt comes up and no promoted-app button is shown.
    {
        TestApp app(AppOptions{.memoryPrefs = true});
        openResult(app, "LevelCompleted", 0);
        app.wait(2.5);
        EXPECT_FALSE(app.active("RateUs/panel"));
        EXPECT_FALSE(app.active("Card/BannerImageBtn"));
        // The card closes up over the button's place: no empty band below the buttons.
        Json card = app.get("Canvas/Card")["rect"], home = app.get("Card/Home")["rect"];
        float cardBottom = card[1].get<float>() + card[3].get<float>();
        float homeBottom = home[1].get<float>() + home[3].get<float>();
        EXPECT_GT(cardBottom, homeBottom);
        EXPECT_LT(cardBottom - homeBottom, 48);
    }
    TestApp linked(AppOptions{
        .settings = {{"promo.ourAppLink", "https://store.example/store/apps/details?id=other"}},
        .memoryPrefs = true});
    openResult(linked, "LevelCompleted", 0);
    Json card = linked.get("Canvas/Card")["rect"],
         banner = linked.get("Card/BannerImageBtn")["rect"], home = linked.get("Card/Home")["rect"];
    EXPECT_GT(banner[1].get<float>(), home[1].get<float>() + home[3].get<float>())
        << "the button below the others";
    EXPECT_LE(banner[1].get<float>() + banner[3].get<float>(),
              card[1].get<float>() + card[3].get<float>())
        << "and on the card";
    linked.click("Card/BannerImageBtn");
    EXPECT_EQ(linked.cmd({{"cmd", "opened"}})["urls"],
              Json::array({"https://store.example/store/apps/details?id=other"}));
}

TEST(LevelFailedScreen, ButtonsWorkWithTimeFrozen) {
    TestApp app(AppOptions{.memoryPrefs = true});
    openResult(app, "LevelFailed", 3);
    app.engine->time().setTimeScale(0);
    app.click("Retry");
    app.step(1);
    EXPECT_EQ(app.engine->scenes().loadHistory().back().name, "GameScene");
}
