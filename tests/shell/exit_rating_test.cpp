// The exit screen and the rating prompt.
#include "support/test_app.h"

#include "shell/RateUsScript.h"

#include <gtest/gtest.h>

using ll::Json;
using lltest::AppOptions;
using lltest::TestApp;

namespace {

const Json kSettings = {{"storeDetailsPrefix", "https://store.example/store/apps/details?id="},
                        {"feedbackEmail", "feedback@learnerlane.example"},
                        {"productName", "Learner Lane Pro+ 2"}};

void toExit(TestApp& app) {
    app.goHome();
    app.click("Exit");
    app.step(2);
    ASSERT_EQ(app.scene(), "ExitScene");
}

}  // namespace

TEST(ExitScreen, NoGoesHomeAtOnceAndYesQuits) {
    TestApp app;
    toExit(app);
    app.click("exitNo");
    EXPECT_EQ(app.scene(), "HomeScene");
    EXPECT_EQ(app.engine->scenes().loadHistory().back().mode, ll::LoadMode::AtOnce);
    app.click("Exit");
    app.step(2);
    app.click("exitYes");
    EXPECT_TRUE(app.engine->app().quitRequested());
}

TEST(ExitScreen, IgnoresTheBackKey) {
    TestApp app;
    toExit(app);
    app.back();
    app.step(3);
    EXPECT_EQ(app.scene(), "ExitScene");
}

TEST(RatingPrompt, ShowsOverItsBackdropUntilClosed) {
    TestApp app(AppOptions{.settings = kSettings});
    toExit(app);
    app.click("ShowRate");
    EXPECT_TRUE(app.active("RateUs/panel"));
    EXPECT_TRUE(app.active("RateUs/borderPanel"));
    // The prompt lies over the screen: a press in its middle reaches it, not the card below.
    Json hit = app.click("RateUs/panel/Message");
    EXPECT_EQ(hit["hit"], "Canvas/RateUs/panel");
    app.click("closeRatePopup");
    EXPECT_FALSE(app.active("RateUs/panel"));
    EXPECT_FALSE(app.active("RateUs/borderPanel"));
    EXPECT_EQ(app.pref("Rated"), -999);
}

// One press acts once: the back key closes the prompt and nothing under it.
TEST(RatingPrompt, TheBackKeyClosesItAndDoesNothingElse) {
    TestApp app(AppOptions{.settings = kSettings});
    app.goHome();
    app.click("mainScreenPanel/ShowRate");
    ASSERT_TRUE(app.active("RateUs/panel"));
    app.back();
    app.step(3);
    EXPECT_FALSE(app.active("RateUs/panel"));
    EXPECT_FALSE(app.active("RateUs/borderPanel"));
    EXPECT_TRUE(app.active("mainScreenPanel"));
    EXPECT_FALSE(app.active("Canvas/loading"));
    EXPECT_EQ(app.scene(), "HomeScene");
    // The next press is the main menu's again: the exit screen.
    app.back();
    app.step(3);
    EXPECT_EQ(app.scene(), "ExitScene");
    // On the exit screen, which has no back key of its own, it closes the prompt too.
    app.click("ShowRate");
    ASSERT_TRUE(app.active("RateUs/panel"));
    app.back();
    EXPECT_FALSE(app.active("RateUs/panel"));
    EXPECT_EQ(app.scene(), "ExitScene");
}

TEST(RatingPrompt, StarsFillUpToTheChosenOne) {
    TestApp app(AppOptions{.settings = kSettings});
    app.goHome();
    app.click("ShowRate");
    for (int chosen : {3, 5, 1}) {
        app.click("AnimStars:" + std::to_string(chosen));
        for (int n = 1; n <= 5; ++n) {
            EXPECT_EQ(app.get("AnimStars:" + std::to_string(n))["sprite"],
                      n <= chosen ? "ui/star" : "ui/star_white")
                << "chose " << chosen << ", star " << n;
        }
    }
}

TEST(RatingPrompt, OnDesktopRateIsNotOfferedAndDoesNothing) {
    TestApp app(AppOptions{.settings = kSettings});
    toExit(app);
    app.click("ShowRate");
    EXPECT_FALSE(app.active("RateMyApp"));
    EXPECT_TRUE(app.active("SendMail"));
    RateUsScript::instance->RateMyApp();  // as the control would, were it shown
    EXPECT_EQ(app.cmd({{"cmd", "opened"}})["urls"], Json::array());
    EXPECT_EQ(app.pref("Rated"), -999);
    EXPECT_TRUE(app.active("RateUs/panel"));
}

TEST(RatingPrompt, OnAndroidRateOpensTheStoreAndNeverShowsAgain) {
    lltest::TempDir dir;
    Json settings = kSettings;
    settings["platform"] = "android";
    {
        TestApp app(AppOptions{.dataDir = dir.path(), .settings = settings});
        toExit(app);
        app.click("ShowRate");
        app.click("RateMyApp");
        EXPECT_EQ(app.cmd({{"cmd", "opened"}})["urls"],
                  Json::array({"https://store.example/store/apps/details?id=app.learnerlane"}));
        EXPECT_EQ(app.pref("Rated"), 1);
        EXPECT_FALSE(app.active("RateUs/panel"));
        EXPECT_FALSE(app.active("RateUs/borderPanel"));
        // Nothing offers the prompt any more; asked anyway, it does not show.
        EXPECT_FALSE(app.active("Card/ShowRate"));
        RateUsScript::instance->ShowRate();
        EXPECT_FALSE(app.active("RateUs/panel"));
    }
    TestApp app(AppOptions{.dataDir = dir.path(), .settings = settings});
    app.goHome();
    EXPECT_FALSE(app.active("mainScreenPanel/ShowRate"));
    RateUsScript::instance->ShowRate();
    EXPECT_FALSE(app.active("RateUs/panel"));
}

TEST(RatingPrompt, FeedbackMailEscapesTheSubjectAndStaysOpen) {
    TestApp app(AppOptions{.settings = kSettings});
    app.goHome();
    app.click("ShowRate");
    app.click("SendMail");
    EXPECT_EQ(
        app.cmd({{"cmd", "opened"}})["urls"],
        Json::array({"mailto:feedback@learnerlane.example?subject=Learner%20Lane%20Pro%2B%202"}));
    EXPECT_EQ(app.pref("Rated"), 1);
    EXPECT_TRUE(app.active("RateUs/panel"));
    app.click("closeRatePopup");
    EXPECT_FALSE(app.active("mainScreenPanel/ShowRate"));
}

TEST(RatingPrompt, EscapeUrlTable) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Learner Lane", "Learner%20Lane"},
        {"a+b c", "a%2Bb%20c"},
        {"(x)*-._~", "(x)*-._~"},
        {"100% sure?", "100%25%20sure%3F"},
        {"\xE0\xA4\xB2", "%E0%A4%B2"},  // a Devanagari letter, as its UTF-8 bytes
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(RateUsScript::MyEscapeURL(c.in), c.out) << c.in;
}

TEST(RatingPrompt, ExitScreenPromotedAppButtonOpensTheConfiguredLink) {
    TestApp app(AppOptions{
        .settings = {{"promo.ourAppLink", "https://store.example/store/apps/details?id=other"}}});
    toExit(app);
    app.click("BannerImageBtn");
    EXPECT_EQ(app.cmd({{"cmd", "opened"}})["urls"],
              Json::array({"https://store.example/store/apps/details?id=other"}));
}
