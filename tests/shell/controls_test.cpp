// Controls that depend on a setting or on the platform: shown only when
// pressing them does something, with the rest of their line closed up.
#include "support/test_app.h"

#include "shell/RateUsScript.h"

#include <gtest/gtest.h>

using ll::Json;
using lltest::AppOptions;
using lltest::TestApp;

namespace {

const char* const kPrefix = "https://store.example/store/apps/details?id=";
const char* const kPage = "https://store.example/store/apps/dev?id=42";
const char* const kMail = "feedback@learnerlane.example";

struct ControlsCase {
    const char* name;
    Json settings;
    bool more, rateUs, rateNow, sendFeedback;
};

void PrintTo(const ControlsCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingControls : public ::testing::TestWithParam<ControlsCase> {};

float top(TestApp& app, const std::string& path) {
    return app.get(path)["rect"][1].get<float>();
}

}  // namespace

TEST_P(SettingControls, ShowOnlyWhatCanWorkAndEachDoesSomething) {
    const ControlsCase& c = GetParam();
    TestApp app(AppOptions{.settings = c.settings, .memoryPrefs = true});
    app.goHome();
    EXPECT_EQ(app.active("mainScreenPanel/More"), c.more);
    EXPECT_EQ(app.active("mainScreenPanel/ShowRate"), c.rateUs);
    EXPECT_EQ(app.get("RateUs/panel/RateMyApp")["activeSelf"], c.rateNow);
    EXPECT_EQ(app.get("RateUs/panel/SendMail")["activeSelf"], c.sendFeedback);

    // The menu stays an even column, centred where the full one was.
    std::vector<float> tops;
    for (const char* b :
         {"StartBtn", "LLTest", "TimedExam", "RTOtosearch", "Settings", "ShowRate", "More", "Exit"})
        if (app.active(std::string("mainScreenPanel/") + b))
            tops.push_back(top(app, std::string("mainScreenPanel/") + b));
    for (std::size_t i = 1; i < tops.size(); ++i) EXPECT_FLOAT_EQ(tops[i] - tops[i - 1], 68);
    Json menu = app.get("Canvas/mainScreenPanel")["rect"];
    float height = app.get("mainScreenPanel/Exit")["rect"][3].get<float>();
    EXPECT_FLOAT_EQ(tops.front() + tops.back(),
                    2 * menu[1].get<float>() + menu[3].get<float>() - height);

    // A lone button of the prompt sits in its middle.
    if (c.rateNow != c.sendFeedback) {
        Json shown = app.get(c.rateNow ? "RateUs/panel/RateMyApp" : "RateUs/panel/SendMail");
        Json panel = app.get("RateUs/panel");
        EXPECT_FLOAT_EQ(shown["rect"][0].get<float>() + shown["rect"][2].get<float>() / 2,
                        panel["rect"][0].get<float>() + panel["rect"][2].get<float>() / 2);
    }

    std::size_t opened = 0;
    auto openedNow = [&] { return app.cmd({{"cmd", "opened"}})["urls"].size(); };
    if (c.more) {
        app.click("mainScreenPanel/More");
        EXPECT_EQ(openedNow(), ++opened);
    }
    if (c.rateUs) {
        app.click("mainScreenPanel/ShowRate");
        EXPECT_TRUE(app.active("RateUs/panel"));
        if (c.sendFeedback) {
            app.click("RateUs/panel/SendMail");
            EXPECT_EQ(openedNow(), ++opened);
        }
        if (c.rateNow) {
            app.click("RateUs/panel/RateMyApp");
            EXPECT_EQ(openedNow(), ++opened);
        }
        EXPECT_EQ(app.pref("Rated"), 1);
        // Rated: the prompt will not show again, so nothing offers it.
        if (app.active("RateUs/panel")) app.click("closeRatePopup");
        EXPECT_FALSE(app.active("mainScreenPanel/ShowRate"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingControls,
    ::testing::Values(
        ControlsCase{"nothing_configured", Json::object(), false, false, false, false},
        ControlsCase{"desktop_with_feedback", {{"feedbackEmail", kMail}}, false, true, false, true},
        ControlsCase{"desktop_store_page_only",
                     {{"storeDetailsPrefix", kPrefix}},
                     false,
                     false,
                     false,
                     false},
        ControlsCase{"android_store_page_only",
                     {{"platform", "android"}, {"storeDetailsPrefix", kPrefix}},
                     false,
                     true,
                     true,
                     false},
        ControlsCase{
            "android_without_settings", {{"platform", "android"}}, false, false, false, false},
        ControlsCase{"ios_everything",
                     {{"platform", "ios"},
                      {"storeDetailsPrefix", kPrefix},
                      {"feedbackEmail", kMail},
                      {"developerPage", kPage}},
                     true,
                     true,
                     true,
                     true},
        ControlsCase{"developer_page_only", {{"developerPage", kPage}}, true, false, false, false}),
    [](const ::testing::TestParamInfo<ControlsCase>& p) { return std::string(p.param.name); });

TEST(SettingControls, TheExitScreenOffersOnlyWhatIsConfigured) {
    for (bool configured : {false, true}) {
        SCOPED_TRACE(configured);
        Json s = Json::object();
        if (configured) {
            s["promo.ourAppLink"] = "https://store.example/store/apps/details?id=other";
            s["feedbackEmail"] = kMail;
        }
        TestApp app(AppOptions{.settings = s, .memoryPrefs = true});
        app.goHome();
        app.click("Exit");
        app.step(2);
        ASSERT_EQ(app.scene(), "ExitScene");
        EXPECT_EQ(app.active("Card/BannerImageBtn"), configured);
        EXPECT_EQ(app.active("Card/ShowRate"), configured);
        // The two buttons left close up around the middle of the old column.
        if (!configured) {
            Json card = app.get("Canvas/Card")["rect"];
            EXPECT_FLOAT_EQ(app.get("Card/exitNo")["rect"][1].get<float>() +
                                app.get("Card/exitYes")["rect"][1].get<float>(),
                            2 * card[1].get<float>() + card[3].get<float>());
        }
    }
}

TEST(RatingPrompt, RefusedAndMissingStorePagesAgreeOnRated) {
    for (const char* prefix : {"", "javascript:void(0)//?id="}) {
        SCOPED_TRACE(prefix);
        TestApp app(AppOptions{.settings = {{"platform", "android"}, {"feedbackEmail", kMail}},
                               .memoryPrefs = true});
        // Set past the checks of the settings loader, as any other caller could.
        app.engine->settings().set("storeDetailsPrefix", prefix);
        app.goHome();
        app.click("mainScreenPanel/ShowRate");
        ASSERT_TRUE(app.active("RateUs/panel"));
        ASSERT_NE(RateUsScript::instance.get(), nullptr);
        RateUsScript::instance->RateMyApp();
        EXPECT_EQ(app.cmd({{"cmd", "opened"}})["urls"], Json::array());
        EXPECT_EQ(app.pref("Rated"), -999);
        EXPECT_FALSE(app.active("RateUs/panel/RateMyApp"));
        EXPECT_TRUE(app.active("RateUs/panel/SendMail"));
    }
}

TEST(RatingPrompt, TheTitleNamesTheProduct) {
    TestApp app(AppOptions{.settings = {{"productName", "Lane Coach"}, {"feedbackEmail", kMail}},
                           .memoryPrefs = true});
    app.goHome();
    EXPECT_EQ(app.get("RateUs/panel/Title")["text"], "Enjoying Lane Coach?");
}

TEST(RatingPrompt, TheFeedbackRecipientIsEscapedInTheMailAddress) {
    TestApp app(
        AppOptions{.settings = {{"feedbackEmail", "o'brien+fb@example.org"}}, .memoryPrefs = true});
    app.goHome();
    app.click("mainScreenPanel/ShowRate");
    app.click("RateUs/panel/SendMail");
    EXPECT_EQ(app.cmd({{"cmd", "opened"}})["urls"],
              Json::array({"mailto:o%27brien%2Bfb@example.org?subject=Learner%20Lane"}));
}
