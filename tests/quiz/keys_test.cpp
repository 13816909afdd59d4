// The quiz without a pointer: a whole practice test from the home screen
// with keys only, and the review lists scrolled by the wheel, the keys and a
// drag.
#include "platform/core/random.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

using ll::Json;
using lltest::AppOptions;
using lltest::TestApp;

namespace {

void key(TestApp& app, const std::string& k) {
    app.cmd({{"cmd", "key"}, {"key", k}});
}

std::string focused(TestApp& app) {
    Json f = app.cmd({{"cmd", "focus"}});
    return f["path"].is_string() ? f["path"].get<std::string>() : "";
}

std::string label(TestApp& app, int k) {
    std::string n = "Option" + std::to_string(k) + "Text";
    return app.get("check:" + n + "/" + n)["text"];
}

int rightOption(TestApp& app) {
    std::string a = app.field("Questions", "checkAnswer");
    for (int k = 1; k <= 3; ++k)
        if (label(app, k) == a) return k;
    return 0;
}

float top(TestApp& app, const std::string& path) {
    return app.get(path)["rect"][1].get<float>();
}

}  // namespace

TEST(QuizKeys, AWholePracticeTestWithKeysOnly) {
    ll::random().seed(7);
    TestApp app;
    app.goHome();
    key(app, "Tab");  // the focus shows on the first control of the menu
    for (int i = 0; i < 8 && focused(app).find("LLTest") == std::string::npos; ++i)
        key(app, "DownArrow");
    ASSERT_NE(focused(app).find("mainScreenPanel/LLTest"), std::string::npos) << focused(app);
    key(app, "Return");
    app.step(3);
    ASSERT_EQ(app.scene(), "DriveTest");
    for (int q = 0; q < 20; ++q) {
        SCOPED_TRACE("question " + std::to_string(q + 1));
        int right = rightOption(app);
        ASSERT_NE(right, 0);
        int pick = q < 15 ? right : right % 3 + 1;  // 15 right, 5 wrong
        key(app, "Alpha" + std::to_string(pick));
        EXPECT_TRUE(app.active("questionPnl/next"));
        // A second number key does nothing: one answer per question.
        key(app, "Keypad" + std::to_string(pick % 3 + 1));
        EXPECT_EQ(app.field("Questions", "SelectAnswers").size(), static_cast<std::size_t>(q + 1));
        key(app, "Return");
    }
    ASSERT_TRUE(app.active("resultPnl"));
    EXPECT_EQ(app.get("resultPnl/verdictText")["text"], "Passed");
    EXPECT_EQ(app.get("resultPnl/verdictDetail")["text"], "15 of 20 right; 12 needed to pass");
    // The list moves with the keys: a page down, then to the end and back.
    const float first = top(app, "contant/Row1");
    key(app, "PageDown");
    EXPECT_LT(top(app, "contant/Row1"), first - 300);
    key(app, "End");
    Json view = app.get("resultPnl/Review")["rect"];
    const float viewBottom = view[1].get<float>() + view[3].get<float>();
    Json score = app.get("ScoreRow")["rect"];
    EXPECT_NEAR(score[1].get<float>() + score[3].get<float>(), viewBottom, 1.0f);
    key(app, "Home");
    EXPECT_FLOAT_EQ(top(app, "contant/Row1"), first);
    // Tab reaches the results' buttons; Enter on "Take a new test" starts one.
    for (int i = 0; i < 40 && focused(app).find("restest") == std::string::npos; ++i)
        key(app, "Tab");
    ASSERT_NE(focused(app).find("restest"), std::string::npos);
    key(app, "Return");
    app.step();
    EXPECT_EQ(app.scene(), "DriveTest");
    EXPECT_TRUE(app.active("questionPnl"));
}

// The wheel moves a review list wherever the pointer is over it, not only
// over its thin bar (the rows take no presses, so the pointer there hit the
// page behind them).
TEST(QuizKeys, TheWheelAndADragMoveTheReviewList) {
    TestApp app;
    app.goHome();
    app.click("LLTest");
    app.step(3);
    for (int q = 0; q < 20; ++q) {
        key(app, "Alpha1");
        key(app, "Return");
    }
    ASSERT_TRUE(app.active("resultPnl"));
    const float first = top(app, "contant/Row1");
    app.cmd({{"cmd", "scroll"}, {"path", "resultPnl/Review"}, {"notches", -3}});
    EXPECT_FLOAT_EQ(top(app, "contant/Row1"), first - 3 * 64);
    app.cmd({{"cmd", "scroll"}, {"path", "contant/Row2/Explanation"}, {"notches", 3}});
    EXPECT_FLOAT_EQ(top(app, "contant/Row1"), first);

    // A drag: the list follows the pointer, and glides on a little after a
    // quick release, slowing to a stop.
    Json row = app.get("contant/Row2")["rect"];
    const float x = row[0].get<float>() + 100, y = row[1].get<float>() + 100;
    app.cmd({{"cmd", "pointerDown"}, {"at", {x, y}}});
    for (int i = 1; i <= 6; ++i)
        app.cmd({{"cmd", "pointerMove"}, {"at", {x, y - 30.0f * static_cast<float>(i)}}});
    const float dragged = top(app, "contant/Row1");
    EXPECT_NEAR(dragged, first - 180, 31);
    app.cmd({{"cmd", "pointerUp"}});
    app.step(30);
    const float glided = top(app, "contant/Row1");
    EXPECT_LT(glided, dragged - 20);
    app.step(120);
    const float rest = top(app, "contant/Row1");
    app.step(10);
    EXPECT_FLOAT_EQ(top(app, "contant/Row1"), rest);
}
