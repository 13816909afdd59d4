// The quiz and the road-sign pages as a person sees them, drawn off-screen
// and saved as PNGs in the build folder: a question with its sign picture,
// an answered question, the review list and a sign page.
#include "render/render_app.h"

#include "quiz/ExamScript.h"
#include "quiz/Questions.h"
#include "shell/LanguageScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using ll::Rect;
using lltest::Frame;
using lltest::hex;
using lltest::RenderApp;

namespace {

const ll::Color kSignRed = hex("#C8102E"), kWhite = ll::Color::white(), kAmber = hex("#FCA311");

// A strip along the left edge inside an option button, clear of its label.
Rect edgeStrip(Rect r) {
    // Keeps to the middle 40 percent of the height, away from the top and bottom edges. A button
    // at 100, 200 that is 100 high gives a strip from x 112 to 122 and y 230 to 270.
    return {r.x + 12, r.y + r.h * 0.3f, 10, r.h * 0.4f};
}

// Hands out the live component, so writing to its fields changes the running quiz. Both lookups
// are dereferenced at once, so the quiz scene must be loaded first.
Questions& quizOf(RenderApp& app) {
    return *app.engine().scenes().findPath("Questions")->getComponent<Questions>();
}

// A failed ASSERT leaves only this helper, and the test that called it runs on.
void openQuiz(RenderApp& app) {
    app.goHome();
    app.click("LLTest");
    app.step(3);
    ASSERT_EQ(app.scene(), "DriveTest");
}

// Puts the bank entry asking about `sign` on screen.
void showSignQuestion(RenderApp& app, const std::string& sign) {
    Questions& q = quizOf(app);
    for (std::size_t i = 0; i < q.Image.size(); ++i) {
        if (q.Image[i].name != sign) continue;
        // With the list cut down to one index, the entry found is the only one left for
        // SetQuestion to put up.
        q.numbers = {static_cast<std::int32_t>(i)};
        q.SetQuestion();
        app.step(2);
        return;
    }
    // Reached only when the whole bank was searched without a match, since a match returns from
    // inside the loop.
    FAIL() << "no question shows " << sign;
}

// For k = 2 this is "Option2/check:Option2Text".
std::string button(int k) {
    return "Option" + std::to_string(k) + "/check:Option" + std::to_string(k) + "Text";
}

// WCAG 2 relative luminance and contrast ratio of two colours.
double luminance(ll::Color c) {
    auto lin = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

double contrast(ll::Color a, ll::Color b) {
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The face colour of option k (from the strip clear of its label) and the
// contrast of its label's strongest pixel against it: the text colour itself,
// for a label drawn at full strength.
struct OptionLook {
    ll::Color face;
    double contrast = 0;
};

OptionLook lookOf(RenderApp& app, const Frame& f, int k) {
    Rect plate = app.pixelsOf(button(k));
    OptionLook look;
    look.face =
        f.at(static_cast<int>(edgeStrip(plate).x + 4), static_cast<int>(plate.y + plate.h / 2));
    Rect label = app.pixelsOf(button(k) + "/Option" + std::to_string(k) + "Text");
    for (int y = static_cast<int>(label.y); y < static_cast<int>(label.y + label.h); ++y)
        for (int x = static_cast<int>(label.x); x < static_cast<int>(label.x + label.w); ++x)
            look.contrast = std::max(look.contrast, contrast(f.at(x, y), look.face));
    return look;
}

std::string labelOf(RenderApp& app, int k) {
    return app.cmd(
        {{"cmd", "get"}, {"path", button(k) + "/Option" + std::to_string(k) + "Text"}})["text"];
}

bool hasDevanagari(const std::string& s) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) == 0xE0 &&
            (static_cast<unsigned char>(s[i + 1]) == 0xA4 ||
             static_cast<unsigned char>(s[i + 1]) == 0xA5))
            return true;
    return false;
}

}  // namespace

TEST(QuizScreens, AQuestionShowsItsSignAndAnAnswerShowsTheVerdict) {
    REQUIRE_DISPLAY();
    RenderApp app;
    openQuiz(app);
    showSignQuestion(app, "signs/mandatory/stop");
    Frame f = app.shot("quiz-question-sign");
    EXPECT_GT(f.distinctColours(), 20);
    EXPECT_GT(f.share(app.pixelsOf("questionPnl/imageSPR"), kSignRed, 0.12f), 0.2f)
        << "the STOP sign is drawn";
    // All three options must be white before the click, so the red and green found later come from
    // the answer.
    for (int k = 1; k <= 3; ++k)
        EXPECT_GT(f.share(edgeStrip(app.pixelsOf(button(k))), kWhite, 0.05f), 0.9f)
            << "option " << k;
    EXPECT_GT(f.share(app.pixelsOf("QuestionText"), kWhite, 0.1f), 0.03f)
        << "the question is written";

    // A wrong choice: the chosen option turns red, the right one green.
    int right = 0, wrong = 0;
    // The right option is found by its text, compared with the answer to the question given last.
    // The first option that differs becomes the wrong one: if option 2 is right, wrong is 1, and
    // if option 1 is right, wrong is 2.
    for (int k = 1; k <= 3; ++k) {
        std::string label = app.cmd(
            {{"cmd", "get"}, {"path", button(k) + "/Option" + std::to_string(k) + "Text"}})["text"];
        if (label == quizOf(app).answer[static_cast<std::size_t>(quizOf(app).QGiven.back())])
            right = k;
        else if (!wrong)
            wrong = k;
    }
    // Zero means that no label equalled the answer, and there would be no button to look at for
    // the green.
    ASSERT_NE(right, 0);
    app.click(button(wrong));
    app.step(2);
    Frame g = app.shot("quiz-answered");
    // Reads one pixel, 16 to the right of the button's left edge (12 for the strip and 4 more) and
    // halfway down, where the label does not reach.
    auto face = [&](int k) {
        return g.at(static_cast<int>(edgeStrip(app.pixelsOf(button(k))).x + 4),
                    static_cast<int>(app.pixelsOf(button(k)).y + app.pixelsOf(button(k)).h / 2));
    };
    ll::Color w = face(wrong), r = face(right);
    // One channel has to lead the other by 0.2, so the exact shades of red and green may change
    // without breaking the test.
    EXPECT_GT(w.r, w.g + 0.2f) << "the chosen option is not red";
    EXPECT_GT(r.g, r.r + 0.2f) << "the right option is not green";
    EXPECT_GT(g.share(app.pixelsOf("questionPnl/next"), kAmber, 0.08f), 0.3f)
        << "the next button shows";
}

TEST(QuizScreens, TheReviewListShowsTheRowsAndScrollsToTheScore) {
    REQUIRE_DISPLAY();
    RenderApp app;
    openQuiz(app);
    // Which option is clicked does not matter here: twenty answered questions, right or wrong,
    // bring up the result panel.
    for (int i = 0; i < 20; ++i) {
        app.click(button(1));
        app.click("questionPnl/next");
    }
    app.step(2);
    ASSERT_TRUE(app.active("resultPnl"));
    Frame top = app.shot("quiz-review");
    EXPECT_GT(top.distinctColours(), 20);
    // The questions come in random order and a short one covers little of its row.
    EXPECT_GT(top.share(app.pixelsOf("Row1/Question"), kWhite, 0.1f), 0.01f)
        << "the first question is written";
    app.cmd({{"cmd", "setValue"}, {"path", "resultPnl/Review/Scrollbar"}, {"value", 1.0}});
    app.step(2);
    Frame end = app.shot("quiz-review-score");
    EXPECT_GT(end.share(app.pixelsOf("ScoreRow"), kAmber, 0.06f), 0.5f)
        << "the score row is in view";
}

TEST(QuizScreens, AReviewRowShowsTheExplanationAndTheSign) {
    REQUIRE_DISPLAY();
    RenderApp app;
    openQuiz(app);
    // The STOP question first in the review, the rest without pictures.
    Questions& q = quizOf(app);
    std::vector<std::int32_t> plain;
    std::int32_t stop = -1;
    // From the whole bank: the random first draw may have been the STOP question.
    const std::int32_t shown = q.QGiven.front();
    // Takes the first STOP entry and up to 19 entries without a picture, which together fill the
    // 20 rounds below. A further STOP entry has a picture and so is passed over.
    for (std::size_t i = 0; i < q.Image.size(); ++i) {
        const auto p = static_cast<std::int32_t>(i);
        if (q.Image[i].name == "signs/mandatory/stop" && stop < 0)
            stop = p;
        else if (!q.Image[i] && p != shown && plain.size() < 19)
            plain.push_back(p);
    }
    ASSERT_GE(stop, 0);
    // The order matters. SetQuestion must run while STOP is the only entry to choose, then the
    // opening draw is dropped from the front, and only then do the plain entries become available.
    // If the quiz opened with entry 7 and STOP is entry 42, QGiven goes from 7 to 7, 42 and then
    // to 42 alone, which makes STOP the first row of the review.
    q.numbers = {stop};
    q.SetQuestion();
    q.QGiven.erase(q.QGiven.begin());
    q.numbers = plain;
    // The first round answers the STOP question already on screen, and the other 19 use up the
    // plain entries.
    for (int i = 0; i < 20; ++i) {
        app.click(button(1));
        app.click("questionPnl/next");
    }
    app.step(2);
    ASSERT_TRUE(app.active("resultPnl"));
    Frame f = app.shot("quiz-review-explained");
    EXPECT_GT(f.share(app.pixelsOf("Row1/Sign"), kSignRed, 0.12f), 0.2f)
        << "the STOP sign is drawn";
    EXPECT_GT(f.share(app.pixelsOf("Row1/Explanation"), hex("#C9D1E0"), 0.12f), 0.01f)
        << "the explanation is written";
    // The second row holds one of the plain questions, which has no picture, so its sign must be
    // hidden and not left showing an earlier one.
    EXPECT_FALSE(app.active("Row2/Sign"));
}

TEST(ExamScreens, ATimedQuestionShowsItsCountdown) {
    REQUIRE_DISPLAY();
    RenderApp app;
    app.goHome();
    app.click("TimedExam");
    app.step(3);
    ASSERT_EQ(app.scene(), "ExamScene");
    app.step(2);
    Frame menu = app.shot("exam-menu");
    EXPECT_GT(menu.share(app.pixelsOf("presetCard:0/Title"), kWhite, 0.1f), 0.03f)
        << "the first format is written";
    app.click("presetCard:0");
    // Twelve seconds gone, without drawing every frame of them.
    app.engine().scenes().findPath("ExamScript")->getComponent<ExamScript>()->timeLeft = 18;
    app.step(2);
    Frame f = app.shot("exam-question");
    ll::Rect bar = app.pixelsOf("timerBar"), track = app.pixelsOf("timerPnl/Track");
    // With 18 of 30 seconds left the bar should fill 0.6 of its track. The tolerance of 0.03 is
    // worth 0.9 seconds, which leaves room for the time that passes in the two steps after the
    // clock is set.
    EXPECT_NEAR(bar.w / track.w, 18.0 / 30.0, 0.03) << "the bar shrinks with the time left";
    EXPECT_GT(f.share(bar, kAmber, 0.1f), 0.8f) << "the countdown bar is drawn";
    EXPECT_GT(f.share(app.pixelsOf("timerText"), kAmber, 0.1f), 0.03f) << "the seconds are written";
    EXPECT_GT(f.share(app.pixelsOf("QuestionText"), kWhite, 0.1f), 0.02f);
}

TEST(SignScreens, APageShowsItsSignsOnCards) {
    REQUIRE_DISPLAY();
    RenderApp app;
    app.goHome();
    app.click("StartBtn");
    app.click("CategarySignsBtn");
    app.click("mandatorySignsBtn");
    app.step(2);
    Frame f = app.shot("signs-mandatory");
    EXPECT_GT(f.distinctColours(), 20);
    EXPECT_GT(f.share(app.pixelsOf("Grid/stop/Picture"), kSignRed, 0.12f), 0.2f)
        << "the STOP sign is drawn";
    // Letters cover little of their rect, so one percent in the text colour is enough to show that
    // the name is there.
    EXPECT_GT(f.share(app.pixelsOf("Grid/stop/Name"), hex("#14213D"), 0.15f), 0.01f)
        << "its name is written";
}

TEST(SignScreens, ATappedSignShowsWhatItMeansAndWhatToDo) {
    REQUIRE_DISPLAY();
    RenderApp app;
    app.goHome();
    app.click("StartBtn");
    app.click("CategarySignsBtn");
    app.click("mandatorySignsBtn");
    app.step(2);
    // The detail card opens from a sign on the page, so the page has to be up before this click.
    app.click("Grid/stop");
    app.step(2);
    ASSERT_TRUE(app.active("signDetail"));
    Frame f = app.shot("signs-detail");
    EXPECT_GT(f.share(app.pixelsOf("signDetail/Card/Picture"), kSignRed, 0.12f), 0.2f)
        << "the STOP sign is drawn large";
    for (const char* t :
         {"signDetail/Card/Name", "signDetail/Card/Meaning", "signDetail/Card/Action"})
        EXPECT_GT(f.share(app.pixelsOf(t), hex("#2B3650"), 0.25f), 0.01f) << t << " is written";
}

// An answered question stays readable: the labels on the red, green, orange
// and white faces reach the WCAG AA ratio of 4.5 to 1, in both languages,
// in the quiz, the exam and practice by topic.
TEST(QuizScreens, AnsweredOptionsReadAtAAInBothLanguages) {
    REQUIRE_DISPLAY();
    for (int language : {0, 1}) {
        SCOPED_TRACE(language ? "Hindi" : "English");
        const std::string tag = language ? "-hi" : "-en";
        // Chosen as on the settings panel, once the app has started.
        auto open = [language] {
            auto app = std::make_unique<RenderApp>();
            Language::choose(language);
            return app;
        };
        {
            // The quiz, a wrong answer: the chosen option red, the right one green.
            auto made = open();
            RenderApp& app = *made;
            openQuiz(app);
            Questions& q = quizOf(app);
            const std::string answer = q.answer[static_cast<std::size_t>(q.QGiven.back())];
            // (The question: an option may be a number.)
            const std::string question =
                app.cmd({{"cmd", "get"}, {"path", "QuestionText"}})["text"];
            EXPECT_EQ(hasDevanagari(question), language == 1) << question;
            const int wrong = labelOf(app, 1) == answer ? 2 : 1;
            app.click(button(wrong));
            app.step(2);
            Frame f = app.shot("quiz-answered" + tag);
            for (int k = 1; k <= 3; ++k) {
                OptionLook look = lookOf(app, f, k);
                EXPECT_GE(look.contrast, 4.5) << "quiz option " << k << " on " << look.face.r << ","
                                              << look.face.g << "," << look.face.b;
                if (k == wrong) {
                    EXPECT_GT(look.face.r, look.face.g + 0.5f) << "the chosen option is red";
                }
                if (labelOf(app, k) == answer) {
                    EXPECT_GT(look.face.g, look.face.r + 0.5f) << "the right one is green";
                }
            }
        }
        for (const char* card : {"presetCard:0", "topicCard:0"}) {
            // The exam: the chosen option orange until the results; practice by
            // topic: every answer judged at once, red and green.
            SCOPED_TRACE(card);
            auto made = open();
            RenderApp& app = *made;
            app.goHome();
            app.click("TimedExam");
            app.step(3);
            ASSERT_EQ(app.scene(), "ExamScene");
            app.click(card);
            app.step(2);
            app.click(button(2));
            app.step(2);
            Frame e =
                app.shot(std::string(card[0] == 'p' ? "exam" : "practice") + "-answered" + tag);
            for (int k = 1; k <= 3; ++k) {
                OptionLook look = lookOf(app, e, k);
                EXPECT_GE(look.contrast, 4.5) << "option " << k << " on " << look.face.r << ","
                                              << look.face.g << "," << look.face.b;
                if (k == 2) {
                    EXPECT_LT(look.face.b, 0.5f) << "the chosen option is coloured in full";
                }
            }
        }
    }
}
