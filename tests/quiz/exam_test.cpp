// The exam screen as a user takes it: the timed exam in a format from the
// data, with a countdown per question and a verdict; and a practice round by
// topic with every answer explained.
#include "support/test_app.h"

#include "platform/core/files.h"
#include "platform/core/random.h"
#include "quiz/ExamScript.h"
#include "quiz/Progress.h"

#include <gtest/gtest.h>

#include <set>

using ll::Json;
using lltest::TestApp;

namespace {

Json asset(const std::string& name) {
    return *ll::parseJson(*ll::readFile(std::string(LL_SOURCE_DIR) + "/assets/" + name));
}

std::string button(int k) {
    return "Option" + std::to_string(k) + "/check:Option" + std::to_string(k) + "Text";
}

class Exam : public ::testing::Test {
  protected:
    void SetUp() override {
        ll::random().seed(4242);
        app.goHome();
        app.click("TimedExam");
        for (int i = 0; i < 10 && app.scene() != "ExamScene"; ++i) app.step();
        ASSERT_EQ(app.scene(), "ExamScene");
        app.step();
    }

    ExamScript& exam() {
        return *app.engine->scenes().findPath("ExamScript")->getComponent<ExamScript>();
    }
    std::string text(const std::string& path) { return app.get(path)["text"]; }
    std::string label(int k) {
        std::string n = "Option" + std::to_string(k) + "Text";
        return text(button(k) + "/" + n);
    }
    // 1 to 3, the option holding the right answer of the question on screen.
    int rightOption() {
        const std::string a = answerOnScreen();
        for (int k = 1; k <= 3; ++k)
            if (label(k) == a) return k;
        return 0;
    }
    std::string answerOnScreen() {
        ExamScript& e = exam();
        const std::size_t onScreen = e.SelectAnswers.size();
        const auto pos = static_cast<std::size_t>(e.QGiven[onScreen]);
        return bank["data"][pos]["Answer"];
    }
    // Lets the exam's short pause after an answer pass.
    void pause() { app.wait(1.5); }

    TestApp app;
    Json bank = asset("quiz/bank.json");
};

}  // namespace

TEST_F(Exam, TheMenuOffersTheFormatsAndTopicsOfTheData) {
    Json formats = asset("quiz/exam.json"), topics = asset("quiz/topics.json");
    ASSERT_TRUE(app.active("menuPnl"));
    ASSERT_EQ(app.field("ExamScript", "presetCount"), formats["presets"].size());
    for (std::size_t i = 0; i < formats["presets"].size(); ++i) {
        const Json& p = formats["presets"][i];
        const std::string card = "presetList/presetCard:" + std::to_string(i);
        EXPECT_EQ(text(card + "/Title"), p["name"]);
        const int pass = (p["questions"].get<int>() * p["passPercent"].get<int>() + 99) / 100;
        EXPECT_EQ(text(card + "/Detail"),
                  p.contains("minutes")
                      ? std::to_string(p["minutes"].get<int>()) + " minutes in all, " +
                            std::to_string(pass) + " right to pass"
                      : std::to_string(p["secondsPerQuestion"].get<int>()) + " s a question, " +
                            std::to_string(pass) + " right to pass");
    }
    // The national online format and a long one timed as a whole are offered.
    EXPECT_EQ(text("presetCard:0/Detail"), "30 s a question, 9 right to pass");
    EXPECT_EQ(text("presetCard:4/Detail"), "30 minutes in all, 30 right to pass");
    ASSERT_EQ(app.field("ExamScript", "topicCount"), topics["topics"].size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < topics["topics"].size(); ++i) {
        const std::string id = topics["topics"][i]["id"];
        std::size_t n = 0;
        for (const Json& e : bank["data"]) n += e["topic"] == id;
        const std::string card = "topicList/topicCard:" + std::to_string(i);
        EXPECT_EQ(text(card + "/Title"), topics["topics"][i]["name"]);
        EXPECT_EQ(text(card + "/Detail"), std::to_string(n) + " questions") << id;
        EXPECT_GT(n, 0u) << id;
        total += n;
    }
    EXPECT_EQ(total, bank["data"].size()) << "every entry belongs to a listed topic";

    // Back from the menu goes home, to the main menu.
    app.back();
    app.step();
    EXPECT_EQ(app.scene(), "HomeScene");
    EXPECT_TRUE(app.active("mainScreenPanel"));
}

TEST_F(Exam, AQuestionTimesOutCountsWrongAndTheVerdictFollows) {
    app.click("presetCard:2");  // 10 questions, 30 s each, 6 to pass
    ASSERT_TRUE(app.active("questionPnl"));
    ASSERT_EQ(exam().QGiven.size(), 10u);
    EXPECT_EQ(text("QueCntText"), "1/10");
    EXPECT_EQ(text("modeText"), "Timed exam: 10 questions");
    EXPECT_TRUE(app.active("timerPnl"));
    EXPECT_FALSE(app.active("questionPnl/scorText"));

    // The countdown runs down visibly: its text and its bar.
    EXPECT_EQ(text("timerText"), "30 s");
    const double fullBar = app.get("timerBar")["rect"][2];
    app.wait(10);
    EXPECT_EQ(text("timerText"), "20 s");
    EXPECT_NEAR(app.get("timerBar")["rect"][2].get<double>(), fullBar * 2 / 3, fullBar * 0.02);

    // The first question answered right: the exam moves on without a verdict.
    const int right = rightOption();
    ASSERT_NE(right, 0);
    app.click(button(right));
    EXPECT_NE(app.get(button(right))["color"], "#00FF00FF") << "the verdict waits for the end";
    EXPECT_FALSE(app.active("explanationPnl"));
    pause();
    EXPECT_EQ(text("QueCntText"), "2/10");
    EXPECT_EQ(text("timerText"), "30 s") << "each question has its own time";

    // The second question left alone until its time is up.
    app.wait(29);
    EXPECT_EQ(exam().SelectAnswers.size(), 1u);
    app.wait(1.1);
    EXPECT_EQ(text("timerText"), "Time is up");
    ASSERT_EQ(exam().SelectAnswers.size(), 2u);
    EXPECT_EQ(exam().SelectAnswers[1], "");
    EXPECT_EQ(exam().correction[1], 0);
    EXPECT_EQ(app.get(button(1))["interactable"], false);
    app.click(button(1));
    EXPECT_EQ(exam().SelectAnswers.size(), 2u) << "no answer after the time is up";
    pause();
    EXPECT_EQ(text("QueCntText"), "3/10");

    // Four more right answers make five: one short of the pass mark.
    for (int i = 0; i < 4; ++i) {
        app.click(button(rightOption()));
        pause();
    }
    for (int i = 0; i < 4; ++i) {
        app.click(button(rightOption() % 3 + 1));
        pause();
    }
    ASSERT_TRUE(app.active("resultPnl"));
    EXPECT_EQ(exam().correctCount, 5);
    EXPECT_EQ(text("verdictText"), "Not passed");
    EXPECT_EQ(text("verdictDetail"), "5 of 10 right; 6 needed to pass");

    // The review: every question with its explanation; the timed-out one wrong.
    Json rows = app.get("reviewContent")["children"];
    ASSERT_EQ(rows.size(), 10u);
    for (int k = 0; k < 10; ++k) {
        const std::string row = "reviewContent/Row" + std::to_string(k + 1);
        const auto pos = static_cast<std::size_t>(exam().QGiven[static_cast<std::size_t>(k)]);
        const Json& e = bank["data"][pos];
        EXPECT_EQ(text(row + "/Question"), e["Question"]);
        EXPECT_EQ(text(row + "/Right"), e["Answer"]);
        EXPECT_EQ(text(row + "/Explanation"), e["explanation"]);
        EXPECT_EQ(app.get(row + "/Sign")["activeSelf"], e.contains("sign"));
        EXPECT_EQ(app.get(row + "/Mark")["sprite"],
                  k == 0 || (k >= 2 && k < 6) ? "ui/check" : "quiz/cross");
    }
    EXPECT_EQ(text("reviewContent/Row2/Chosen"), "No answer: time ran out");

    // Try again: the same format, a fresh draw; then back to the menu.
    app.click("again");
    EXPECT_TRUE(app.active("questionPnl"));
    EXPECT_EQ(exam().QGiven.size(), 10u);
    EXPECT_TRUE(exam().SelectAnswers.empty());
    app.back();
    EXPECT_TRUE(app.active("menuPnl"));
}

TEST_F(Exam, AllRightPasses) {
    app.click("presetCard:1");  // 20 questions
    std::set<std::int32_t> drawn(exam().QGiven.begin(), exam().QGiven.end());
    EXPECT_EQ(drawn.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        app.click(button(rightOption()));
        pause();
    }
    ASSERT_TRUE(app.active("resultPnl"));
    EXPECT_EQ(text("verdictText"), "Passed");
    EXPECT_EQ(text("verdictDetail"), "20 of 20 right; 12 needed to pass");
    EXPECT_EQ(app.get("reviewContent")["children"].size(), 20u);
}

TEST_F(Exam, AWholeExamClockRunsOnAndItsEndLeavesTheRestUnanswered) {
    app.click("presetCard:4");  // 50 questions in 30 minutes, 30 to pass
    ASSERT_TRUE(app.active("questionPnl"));
    ASSERT_EQ(exam().QGiven.size(), 50u);
    EXPECT_EQ(text("modeText"), "Timed exam: 50 questions in 30 minutes");
    EXPECT_EQ(text("timerText"), "30:00 left");
    app.wait(5.2);
    EXPECT_EQ(text("timerText"), "29:55 left");
    EXPECT_EQ(exam().SelectAnswers.size(), 0u) << "no question has a time of its own";

    // Answers move on, and the clock keeps running across them.
    for (int i = 0; i < 3; ++i) {
        app.click(button(rightOption()));
        pause();
    }
    EXPECT_EQ(text("QueCntText"), "4/50");
    EXPECT_LT(exam().timeLeft, 30 * 60 - 5.2 - 3 * 1.4);

    // The last seconds: the countdown turns red, then every question left
    // counts as unanswered and the verdict follows.
    exam().timeLeft = 3;
    app.step();
    EXPECT_EQ(app.get("timerText")["color"], "#FF4D4DFF");
    app.wait(3.1);
    EXPECT_EQ(text("timerText"), "Time is up");
    ASSERT_EQ(exam().SelectAnswers.size(), 50u);
    for (std::size_t k = 3; k < 50; ++k) EXPECT_EQ(exam().SelectAnswers[k], "");
    pause();
    ASSERT_TRUE(app.active("resultPnl"));
    EXPECT_EQ(text("verdictText"), "Not passed");
    EXPECT_EQ(text("verdictDetail"), "3 of 50 right; 30 needed to pass");
    EXPECT_EQ(text("reviewContent/Row50/Chosen"), "No answer: time ran out");
    // Kept with its score, but only the four questions shown are answers:
    // the 46 never seen are no mistakes of the learner's.
    auto rounds = quiz::loadRounds();
    ASSERT_EQ(rounds.size(), 1u);
    EXPECT_EQ(rounds[0].right, 3);
    EXPECT_EQ(rounds[0].total, 50);
    EXPECT_EQ(rounds[0].answers.size(), 4u);
    EXPECT_EQ(quiz::mistakes(rounds).size(), 1u);
}

TEST_F(Exam, ATopicRoundAsksOnlyThatTopicAndExplainsEachAnswer) {
    Json topics = asset("quiz/topics.json");
    int parking = -1;
    for (std::size_t i = 0; i < topics["topics"].size(); ++i)
        if (topics["topics"][i]["id"] == "parking") parking = static_cast<int>(i);
    ASSERT_GE(parking, 0);
    app.click("topicCard:" + std::to_string(parking));
    ASSERT_TRUE(app.active("questionPnl"));
    EXPECT_FALSE(app.active("timerPnl"));
    EXPECT_EQ(text("modeText"), "Practice: Parking");
    ExamScript& e = exam();
    ASSERT_EQ(e.QGiven.size(), 10u);
    for (auto pos : e.QGiven)
        EXPECT_EQ(bank["data"][static_cast<std::size_t>(pos)]["topic"], "parking");

    for (int i = 0; i < 10; ++i) {
        const auto pos = static_cast<std::size_t>(e.QGiven[static_cast<std::size_t>(i)]);
        const int right = rightOption();
        const int chosen = i % 2 ? right : right % 3 + 1;
        EXPECT_FALSE(app.active("explanationPnl"));
        app.click(button(chosen));
        // Judged at once, as in the practice test, and explained.
        EXPECT_EQ(app.get(button(right))["color"], "#00FF00FF");
        if (chosen != right) {
            EXPECT_EQ(app.get(button(chosen))["color"], "#FF0000FF");
        }
        ASSERT_TRUE(app.active("explanationPnl"));
        EXPECT_EQ(text("explanationText"), "<color=#FCA311FF>Why:</color> " +
                                               bank["data"][pos]["explanation"].get<std::string>());
        EXPECT_EQ(text("questionPnl/scorText"), "Score : " + std::to_string((i + 1) / 2));
        app.wait(3);
        EXPECT_EQ(e.SelectAnswers.size(), static_cast<std::size_t>(i + 1)) << "no time limit";
        app.click("questionPnl/next");
    }
    ASSERT_TRUE(app.active("resultPnl"));
    EXPECT_EQ(text("verdictText"), "Practice: Parking");
    EXPECT_EQ(text("verdictDetail"), "5 of 10 right");
    EXPECT_EQ(app.get("reviewContent")["children"].size(), 10u);
}
