// Level and category selection: covers from the stored count, the chosen
// track, and covers that take the press.
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using ll::Json;
using lltest::AppOptions;
using lltest::TestApp;

namespace {

struct CountCase {
    std::optional<int> stored;  // empty: the key is absent
    int openLevels;
    bool testDriveOpen;
};

class LevelCovers : public ::testing::TestWithParam<CountCase> {};

}  // namespace

TEST_P(LevelCovers, FollowTheUnlockedCount) {
    const CountCase& c = GetParam();
    TestApp app(AppOptions{.memoryPrefs = true});
    if (c.stored) app.cmd({{"cmd", "setPref"}, {"key", "LevelCompleted"}, {"value", *c.stored}});
    app.goHome();
    app.click("StartBtn");
    Json testDrive = app.get("CategarySelectionPanel/panel");
    EXPECT_EQ(testDrive["interactable"], c.testDriveOpen);
    EXPECT_EQ(app.get("CategarySelectionPanel/panel/lock")["activeSelf"], !c.testDriveOpen);
    // The hint that it is locked goes with the lock.
    EXPECT_EQ(app.active("CategarySelectionPanel/panel/lock/Subtitle"), !c.testDriveOpen);
    // The open card says what the drive holds instead of standing empty.
    EXPECT_EQ(app.active("CategarySelectionPanel/panel/Subtitle"), c.testDriveOpen);
    app.click("CategaryPracticBtn");
    for (int n = 1; n <= 7; ++n) {
        bool covered = app.get("SelectLevel:" + std::to_string(n) + "/lock")["activeSelf"];
        EXPECT_EQ(covered, n > c.openLevels) << "level " << n;
    }
    // Reading the count never writes it.
    EXPECT_EQ(app.pref("LevelCompleted"), c.stored.value_or(-999));
}

INSTANTIATE_TEST_SUITE_P(Counts, LevelCovers,
                         ::testing::Values(CountCase{std::nullopt, 1, false},
                                           CountCase{5, 5, false}, CountCase{7, 7, false},
                                           CountCase{8, 7, true}, CountCase{9, 7, true},
                                           CountCase{0, 0, false}, CountCase{-1, 0, false}),
                         [](const ::testing::TestParamInfo<CountCase>& p) {
                             if (!p.param.stored) return std::string("absent");
                             int v = *p.param.stored;
                             return v < 0 ? "minus" + std::to_string(-v) : std::to_string(v);
                         });

TEST(LevelSelection, SelectLevelStoresTheTrackAndLoadsInTheBackground) {
    TestApp app(AppOptions{.memoryPrefs = true});
    app.cmd({{"cmd", "setPref"}, {"key", "LevelCompleted"}, {"value", 3}});
    app.goHome();
    app.click("StartBtn");
    app.click("CategaryPracticBtn");
    Json hit = app.click("SelectLevel:3");
    EXPECT_EQ(hit["control"], "Canvas/levelSelectionPanel/panel/SelectLevel:3");
    EXPECT_EQ(app.pref("SelectedTrack"), 2);
    EXPECT_TRUE(app.active("Canvas/loading"));
    auto last = app.engine->scenes().loadHistory().back();
    EXPECT_EQ(last.name, "GameScene");
    EXPECT_EQ(last.mode, ll::LoadMode::Background);
    app.step(2);
    EXPECT_EQ(app.scene(), "GameScene");
    // Loading the level scene leaves the count alone.
    EXPECT_EQ(app.pref("LevelCompleted"), 3);
}

TEST(LevelSelection, ACoveredLevelButtonTakesNoPress) {
    TestApp app(AppOptions{.memoryPrefs = true});
    app.goHome();
    app.click("StartBtn");
    app.click("CategaryPracticBtn");
    Json hit = app.click("SelectLevel:2");
    EXPECT_EQ(hit["control"], "Canvas/levelSelectionPanel/panel/SelectLevel:2/lock");
    EXPECT_EQ(app.pref("SelectedTrack"), -999);
    EXPECT_FALSE(app.active("Canvas/loading"));
    EXPECT_FALSE(app.engine->scenes().loadPending());
    app.step(3);
    EXPECT_EQ(app.scene(), "HomeScene");
    // The locked test drive is refused the same way.
    app.click("LevelSelectionBack");
    app.click("CategarySelectionPanel/panel");
    EXPECT_EQ(app.pref("SelectedTrack"), -999);
    EXPECT_EQ(app.scene(), "HomeScene");
}

TEST(LevelSelection, TheNextSelectionOverwritesTheTestDriveTrack) {
    TestApp app(AppOptions{.memoryPrefs = true});
    app.cmd({{"cmd", "setPref"}, {"key", "LevelCompleted"}, {"value", 8}});
    app.goHome();
    app.click("StartBtn");
    app.click("CategarySelectionPanel/panel");
    EXPECT_EQ(app.pref("SelectedTrack"), 7);
    app.step(2);
    app.click("pause");
    app.click("Home");
    app.click("StartBtn");
    app.click("CategaryPracticBtn");
    app.click("SelectLevel:1");
    EXPECT_EQ(app.pref("SelectedTrack"), 0);
}

namespace {

struct PendingLoad {
    const char* name;
    std::vector<std::string> clicks;  // from the home screen's main panel
    const char* scene;                // what loads in the background
};

class BackWhileLoading : public ::testing::TestWithParam<PendingLoad> {};

}  // namespace

// The loading indicator is up for one more frame; a back press in it must not
// start a second load (the exit screen, or a panel change under the indicator).
TEST_P(BackWhileLoading, IsIgnoredAndTheAskedSceneLoads) {
    const PendingLoad& c = GetParam();
    TestApp app(AppOptions{.settings = lltest::unansweredLookup(), .memoryPrefs = true});
    app.goHome();
    for (auto& path : c.clicks) app.click(path);
    ASSERT_TRUE(app.engine->scenes().loadPending());
    std::size_t loads = app.engine->scenes().loadHistory().size();
    app.back();
    EXPECT_EQ(app.engine->scenes().loadHistory().size(), loads);
    EXPECT_EQ(app.scene(), c.scene);
}

INSTANTIATE_TEST_SUITE_P(Cases, BackWhileLoading,
                         ::testing::Values(PendingLoad{"quiz", {"LLTest"}, "DriveTest"},
                                           PendingLoad{"lookup", {"RTOtosearch"}, "RtoSearch"},
                                           PendingLoad{"exit", {"Exit"}, "ExitScene"}),
                         [](const auto& p) { return std::string(p.param.name); });
