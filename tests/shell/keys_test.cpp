// Every screen from the keyboard and a game controller: the focus moves in
// the order of the layout, arrows go to the nearest control, Enter presses,
// a covered or locked control never takes the focus, and one press acts once.
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <set>

using ll::Json;
using lltest::AppOptions;
using lltest::TestApp;

namespace {

Json key(TestApp& app, const std::string& k, Json with = Json::array()) {
    Json c = {{"cmd", "key"}, {"key", k}};
    if (!with.empty()) c["with"] = with;
    return app.cmd(c);
}

// The path of the focused control, "" when none.
std::string focused(TestApp& app) {
    Json f = app.cmd({{"cmd", "focus"}});
    return f["path"].is_string() ? f["path"].get<std::string>() : "";
}

bool ring(TestApp& app) {
    return app.cmd({{"cmd", "focus"}})["ring"].get<bool>();
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Tab from the focused control (the first, when the ring is not up yet)
// round to it again: every control on the way.
std::vector<std::string> tabRound(TestApp& app) {
    if (!ring(app)) key(app, "Tab");
    std::vector<std::string> seen = {focused(app)};
    for (int i = 0; i < 80; ++i) {
        key(app, "Tab");
        if (focused(app) == seen.front()) break;
        seen.push_back(focused(app));
    }
    return seen;
}

}  // namespace

TEST(Keys, TheHomeMenuInItsOrderAndEnterPresses) {
    TestApp app(AppOptions{.settings = lltest::unansweredLookup()});
    app.goHome();
    EXPECT_FALSE(ring(app));
    key(app, "Tab");
    EXPECT_TRUE(endsWith(focused(app), "mainScreenPanel/StartBtn")) << focused(app);
    EXPECT_TRUE(ring(app));
    // The menu in its layout order, top to bottom; More apps (no page set)
    // and the rating prompt's controls (not shown) are not on the way.
    std::vector<std::string> order = tabRound(app);
    std::vector<std::string> want = {"StartBtn",    "LLTest",   "TimedExam",
                                     "RTOtosearch", "Settings", "Exit"};
    ASSERT_GE(order.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(endsWith(order[i], "mainScreenPanel/" + want[i])) << i << ": " << order[i];
    // Arrows: down and up the column; Shift+Tab goes back.
    key(app, "DownArrow");
    EXPECT_TRUE(endsWith(focused(app), "LLTest")) << focused(app);
    key(app, "GamepadDPadDown");
    EXPECT_TRUE(endsWith(focused(app), "TimedExam")) << focused(app);
    key(app, "UpArrow");
    key(app, "Tab", {"LeftShift"});
    EXPECT_TRUE(endsWith(focused(app), "StartBtn")) << focused(app);
    // Enter presses it, once.
    key(app, "Return");
    EXPECT_TRUE(app.active("Canvas/CategarySelectionPanel"));
    EXPECT_FALSE(app.active("Canvas/mainScreenPanel"));
    // The locked test drive is passed over: its cover takes its presses.
    std::vector<std::string> panel = tabRound(app);
    for (auto& p : panel) EXPECT_FALSE(endsWith(p, "CategarySelectionPanel/panel")) << p;
    EXPECT_EQ(panel.size(), 3u);  // back, practice levels, road signs
    // The controller's A presses, its B is the back key.
    while (!endsWith(focused(app), "CategaryPracticBtn")) key(app, "Tab");
    key(app, "GamepadA");
    EXPECT_TRUE(app.active("Canvas/levelSelectionPanel"));
    key(app, "GamepadB");
    EXPECT_TRUE(app.active("Canvas/CategarySelectionPanel"));
    // A press with the pointer hides the ring.
    key(app, "Tab");
    EXPECT_TRUE(ring(app));
    app.click("CategarySelectionBack");
    EXPECT_FALSE(ring(app));
    EXPECT_TRUE(app.active("Canvas/mainScreenPanel"));
}

TEST(Keys, ARatingPromptKeepsTheFocusInside) {
    TestApp app(AppOptions{.settings = {{"feedbackEmail", "fb@learnerlane.example"}}});
    app.goHome();
    app.click("mainScreenPanel/ShowRate");
    ASSERT_TRUE(app.active("RateUs/panel"));
    std::vector<std::string> order = tabRound(app);
    ASSERT_FALSE(order.empty());
    for (auto& p : order) EXPECT_NE(p.find("RateUs/panel/"), std::string::npos) << p;
    // Five stars, the feedback button and the close control.
    EXPECT_EQ(order.size(), 7u);
    while (!endsWith(focused(app), "closeRatePopup")) key(app, "Tab");
    key(app, "Space");
    EXPECT_FALSE(app.active("RateUs/panel"));
    EXPECT_EQ(app.scene(), "HomeScene");
}

// Each screen reached from the home screen can be gone through with Tab:
// every control its user can press takes the focus in turn.
TEST(Keys, EveryScreenCanBeGoneThroughWithTab) {
    struct Case {
        const char* name;
        std::vector<const char*> clicks;  // from the home screen
        const char* scene;
        std::vector<const char*> expect;  // some of the controls on the way
    };
    const Case cases[] = {
        {"settings",
         {"Settings"},
         "HomeScene",
         {"music", "sound", "SteeringSwitch", "SetLanguage:1"}},
        {"signs",
         {"StartBtn", "CategarySignsBtn", "mandatorySignsBtn"},
         "HomeScene",
         {"mandatorySignsBack", "Grid/"}},
        {"quiz", {"LLTest"}, "DriveTest", {"questionPnl/home", "check:Option1Text"}},
        {"exam", {"TimedExam"}, "ExamScene", {"menuPnl/home", "presetCard:0", "topicCard:0"}},
        {"lookup", {"RTOtosearch"}, "RtoSearch", {"alphabetFunction:A", "request", "Home"}},
        {"exit", {"Exit"}, "ExitScene", {"exitNo", "exitYes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app(AppOptions{.settings = lltest::unansweredLookup()});
        app.goHome();
        for (const char* path : c.clicks) app.click(path);
        app.step(3);
        ASSERT_EQ(app.scene(), c.scene);
        std::vector<std::string> order = tabRound(app);
        std::set<std::string> distinct(order.begin(), order.end());
        EXPECT_EQ(distinct.size(), order.size());
        for (const char* want : c.expect) {
            bool found = false;
            for (auto& p : order) found = found || p.find(want) != std::string::npos;
            EXPECT_TRUE(found) << want << " not reached";
        }
    }
}

// The study list builds only the rows in view and reuses them as it
// scrolls; Tab still goes down it row by row, far past the rows first
// built. The back key hides the on-screen keys, then leaves.
TEST(Keys, TabGoesDownTheStudyListRowByRowAndTheBackKeyLeaves) {
    TestApp app;
    app.goHome();
    app.click("mainScreenPanel/Study");
    app.step(3);
    ASSERT_EQ(app.scene(), "StudyScene");
    for (int i = 0; i < 40 && !endsWith(focused(app), "Entry:0/Bookmark"); ++i) key(app, "Tab");
    ASSERT_TRUE(endsWith(focused(app), "Entry:0/Bookmark")) << focused(app);
    for (int k = 1; k <= 12; ++k) {
        key(app, "Tab");
        EXPECT_TRUE(endsWith(focused(app), "Entry:" + std::to_string(k) + "/Bookmark"))
            << k << ": " << focused(app);
    }
    // PageDown on a filter, whose short list cannot move, moves the entries.
    while (!endsWith(focused(app), "SetFilter:0")) key(app, "Tab");
    key(app, "Home");
    const float top = app.get("EntriesView/entries")["rect"][1];
    key(app, "PageDown");
    EXPECT_LT(app.get("EntriesView/entries")["rect"][1].get<float>(), top - 200);

    app.click("Keys");
    ASSERT_TRUE(app.active("Canvas/keys"));
    app.back();
    EXPECT_FALSE(app.active("Canvas/keys"));
    EXPECT_EQ(app.scene(), "StudyScene");
    app.back();
    app.step(2);
    EXPECT_EQ(app.scene(), "HomeScene");
}
