// The rewarded extension of a driving level: the test video played to the
// end gives 30 more seconds once per run; closed early it gives nothing; with
// no video loaded the level fails at once.
#include "ads_support.h"
#include "driving/level_fixture.h"

#include "platform/core/log.h"

using ll::Json;
using lltest::TestApp;

namespace {

class Reward : public ::testing::Test {
  protected:
    void open(Json adSettings = Json::object()) {
        app = std::make_unique<TestApp>(
            lltest::AppOptions{.settings = lltest::quickAds(std::move(adSettings))});
    }
    // Into track 2 (25 s) from level selection, past its intro, to its time-up.
    void toTimeUp() {
        lltest::openLevel(*app, 2);
        app->click("close");
        app->wait(24.9);
        EXPECT_FALSE(app->active("TimesUpPnl"));
        app->wait(0.2);
        ASSERT_TRUE(app->active("TimesUpPnl")) << "25 s of driving";
        EXPECT_EQ(lltest::timeScale(*app), 0.0) << "time stands still at time-up";
        EXPECT_EQ(app->get("timerTextUI")["text"], "00:00");
    }
    double timer() { return app->field("GameScript", "timer").get<double>(); }
    std::string label() { return app->get("timerTextUI")["text"]; }

    std::unique_ptr<TestApp> app;
};

}  // namespace

TEST_F(Reward, VideoToTheEndGivesThirtySecondsOnceAndTheNextTimeUpFails) {
    open();
    toTimeUp();
    app->click("TimesupWatchButton");
    app->step(1);
    Json s = lltest::adsState(*app);
    ASSERT_EQ(s["showing"], "rewarded");
    EXPECT_GT(s["videoLeft"].get<double>(), 0.5);
    EXPECT_TRUE(app->active("TestRewarded/Screen/Countdown"));
    EXPECT_EQ(app->get("TestRewarded/Screen/Countdown")["text"], "1");
    EXPECT_TRUE(app->active("TimesUpPnl")) << "the panel stays while the video plays";
    EXPECT_EQ(app->field("GameScript", "showonce"), true);

    app->wait(1.1);  // the whole video
    ASSERT_FALSE(app->active("TimesUpPnl"));
    EXPECT_TRUE(ll::log().contains("HandleRewardedAdRewarded event received for 30 seconds"));
    EXPECT_EQ(timer(), 30.0) << "exactly 30 s, whatever remained";
    EXPECT_EQ(app->field("GameScript", "canCount"), true);
    EXPECT_EQ(app->field("GameScript", "doOnce"), false);
    EXPECT_EQ(lltest::timeScale(*app), 1.0);
    app->wait(1);
    EXPECT_EQ(timer(), 30.0) << "the level stands still under the video";
    EXPECT_EQ(lltest::adsState(*app)["showing"], "rewarded") << "the viewer closes the video";

    app->click("TestRewarded/Close");
    app->step(1);
    EXPECT_EQ(label(), "00:30") << "the label continues from 00:30";
    app->wait(1.0);
    EXPECT_EQ(label(), "00:29");
    EXPECT_TRUE(ll::log().contains("HandleRewardedAdClosed event received"));
    app->wait(0.5);
    EXPECT_EQ(lltest::adsState(*app)["loaded"]["rewarded"], true) << "a new video loads on close";

    // The second time-up goes straight to the failed screen.
    app->wait(29);
    EXPECT_EQ(app->scene(), "LevelFailed");
    EXPECT_EQ(lltest::adsState(*app)["shows"].size(), 1u);
}

TEST_F(Reward, VideoClosedEarlyGivesNoRewardAndTheNextPressFails) {
    open({{"videoSeconds", "5"}});
    toTimeUp();
    app->click("TimesupWatchButton");
    app->wait(1);
    ASSERT_EQ(lltest::adsState(*app)["showing"], "rewarded");
    app->click("TestRewarded/Close");
    app->step(2);
    EXPECT_TRUE(lltest::adsState(*app)["showing"].is_null());
    EXPECT_TRUE(app->active("TimesUpPnl")) << "no reward: the panel stays";
    EXPECT_EQ(lltest::timeScale(*app), 0.0);
    EXPECT_EQ(timer(), 0.0);
    EXPECT_FALSE(ll::log().contains("HandleRewardedAdRewarded event received for 30 seconds"));
    app->wait(0.5);  // a new video is loaded, but the extension is spent
    ASSERT_EQ(lltest::adsState(*app)["loaded"]["rewarded"], true);
    app->click("TimesupWatchButton");
    app->step(1);
    EXPECT_EQ(app->scene(), "LevelFailed");
}

TEST_F(Reward, BackKeyClosesTheVideoLikeItsCloseControl) {
    open({{"videoSeconds", "5"}});
    toTimeUp();
    app->click("TimesupWatchButton");
    app->wait(0.5);
    app->back();
    app->step(1);
    EXPECT_TRUE(lltest::adsState(*app)["showing"].is_null());
    EXPECT_FALSE(app->active("settingPnl")) << "the level never saw the back key";
    EXPECT_TRUE(app->active("TimesUpPnl"));
}

TEST_F(Reward, WithNoVideoLoadedTheLevelFailsAtOnce) {
    open({{"fillRate", "0"}});
    toTimeUp();
    EXPECT_EQ(lltest::adsState(*app)["loaded"]["rewarded"], false);
    EXPECT_TRUE(
        ll::log().contains("HandleRewardedAdFailedToLoad event received with message: No fill."));
    app->click("TimesupWatchButton");
    app->step(1);
    EXPECT_EQ(app->scene(), "LevelFailed");
    EXPECT_TRUE(lltest::adsState(*app)["shows"].empty());
}

TEST_F(Reward, AVideoThatFailsToShowLeavesThePanelUp) {
    open({{"showFailRate", "1"}});
    toTimeUp();
    app->click("TimesupWatchButton");
    app->step(2);
    EXPECT_TRUE(
        ll::log().contains("HandleRewardedAdFailedToShow event received with message: "
                           "The test ad could not be shown."));
    EXPECT_TRUE(app->active("TimesUpPnl"));
    EXPECT_EQ(lltest::timeScale(*app), 0.0);
    app->click("TimesupCloseButton");
    app->step(1);
    EXPECT_EQ(app->scene(), "LevelFailed");
    EXPECT_EQ(lltest::timeScale(*app), 1.0) << "giving up resumes time";
}
