// The learner's companion as a user meets it: the progress screen after a
// restart, mistakes drawn and retired, bookmarks, and the study mode's
// search (Hindi included) over a virtual list.
#include "platform/core/files.h"
#include "platform/core/random.h"
#include "platform/core/records.h"
#include "platform/ui/chart.h"
#include "platform/ui/widgets.h"
#include "quiz/Progress.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using ll::Json;
using lltest::AppOptions;
using lltest::TestApp;

namespace {

void key(TestApp& app, const std::string& k) {
    app.cmd({{"cmd", "key"}, {"key", k}});
}

std::string label(TestApp& app, int k) {
    std::string n = "Option" + std::to_string(k) + "Text";
    return app.get("check:" + n + "/" + n)["text"];
}

// The option (1 to 3) holding the right answer of the question on screen.
int rightOption(TestApp& app, const char* script) {
    const std::string want =
        app.field(script, std::string(script) == "Questions" ? "checkAnswer" : "rightAnswer");
    for (int k = 1; k <= 3; ++k)
        if (label(app, k) == want) return k;
    return 0;
}

// Answers the practice test on screen: right unless `wrong(q)`.
template <class F>
void practiceTest(TestApp& app, F wrong) {
    app.click("LLTest");
    app.step(3);
    ASSERT_EQ(app.scene(), "DriveTest");
    for (int q = 0; q < 20; ++q) {
        int right = rightOption(app, "Questions");
        ASSERT_NE(right, 0);
        key(app, "Alpha" + std::to_string(wrong(q) ? right % 3 + 1 : right));
        key(app, "Return");
    }
    ASSERT_TRUE(app.active("resultPnl"));
}

// Answers the exam-screen round on screen: right unless `wrong(q)`.
template <class F>
void examRound(TestApp& app, F wrong) {
    const bool timed = app.field("ExamScript", "mode") == "exam";
    const int n = static_cast<int>(app.field("ExamScript", "QGiven").size());
    for (int q = 0; q < n; ++q) {
        int right = rightOption(app, "ExamScript");
        ASSERT_NE(right, 0);
        key(app, "Alpha" + std::to_string(wrong(q) ? right % 3 + 1 : right));
        if (timed) {
            app.wait(0.7);
        } else {
            EXPECT_TRUE(app.active("questionPnl/explanationPnl"));
            key(app, "Return");
        }
    }
    ASSERT_TRUE(app.active("Canvas/resultPnl"));
}

}  // namespace

TEST(Companion, TheProgressScreenShowsWhatWasKeptAfterARestart) {
    ll::random().seed(11);
    lltest::TempDir dir;
    {
        TestApp app(AppOptions{.dataDir = dir.path()});
        app.goHome();
        practiceTest(app, [](int q) { return q % 4 == 0; });  // 15 of 20
        app.click("resultPnl/home");
        app.step(2);
        app.click("CategarySelectionBack");
        app.click("TimedExam");
        app.step(3);
        app.click("presetCard:2");                    // 10 questions, 6 to pass
        examRound(app, [](int q) { return q < 2; });  // 8 of 10
    }
    TestApp app(AppOptions{.dataDir = dir.path()});
    app.goHome();
    app.click("mainScreenPanel/Progress");
    app.step(3);
    ASSERT_EQ(app.scene(), "ProgressScene");
    Json lines = app.field("ProgressScript", "roundLines");
    ASSERT_EQ(lines.size(), 2u);
    auto part = [](const Json& line, int k) {
        std::string s = line;
        for (int i = 0; i < k; ++i) s = s.substr(s.find('|') + 1);
        return s.substr(0, s.find('|'));
    };
    EXPECT_EQ(part(lines[0], 1), "Timed exam: 10 questions");  // the newest first
    EXPECT_EQ(part(lines[0], 2), "8/10");
    EXPECT_EQ(part(lines[1], 1), "Practice test");
    EXPECT_EQ(part(lines[1], 2), "15/20");
    EXPECT_EQ(part(lines[1], 0).size(), 16u);  // dd/mm/yyyy hh:mm
    // The rows on screen say the same.
    EXPECT_EQ(app.get("rounds/Round:0/What")["text"], "Timed exam: 10 questions");
    EXPECT_EQ(app.get("rounds/Round:1/Score")["text"], "15/20");
    // The trend, oldest first, with the pass mark as its level line.
    ll::Object* c = app.engine->scenes().findPath("Canvas/trendPnl/chart");
    auto* lc = c->getComponent<ll::LineChart>();
    ASSERT_NE(lc, nullptr);
    EXPECT_EQ(lc->values, (std::vector<float>{75, 80}));
    EXPECT_EQ(lc->guides, (std::vector<float>{60}));
    // Ready for the test? One exam of that format so far.
    EXPECT_EQ(app.get("Canvas/readyText")["text"],
              "So far you passed 1 of 1 timed exams of 10 questions. Take three to know.");
    // Topics, weakest first: their shares never rise down the list.
    Json topics = app.field("ProgressScript", "topicLines");
    ASSERT_FALSE(topics.empty());
    double last = -1;
    for (auto& t : topics) {
        std::string s = t;
        auto open = s.find('(');
        if (open == std::string::npos) break;  // the untried ones come last
        double share = std::stod(s.substr(open + 1));
        EXPECT_GE(share, last) << s;
        last = share;
    }
    // 7 wrong answers, none answered again: 7 mistakes (or fewer, were one
    // entry in both rounds).
    int mistakes = app.field("ProgressScript", "mistakeCount");
    EXPECT_GE(mistakes, 6);
    EXPECT_LE(mistakes, 7);
    EXPECT_TRUE(app.active("Canvas/PractiseMistakes"));
    // Back home with the key.
    app.back();
    app.step(2);
    EXPECT_EQ(app.scene(), "HomeScene");
}

// A kept exam is named as the menu names its format now, in the language on
// screen: a format timed as a whole too.
TEST(Companion, AKeptExamIsNamedInTheLanguageOnScreen) {
    lltest::TempDir dir;
    ll::Records(dir.path() + "/prefs.sqlite")
        .append("rounds", {{"kind", "exam"},
                           {"right", 31},
                           {"total", 50},
                           {"pass", 30},
                           {"format",
                            {{"name", "50 questions in 30 minutes"},
                             {"questions", 50},
                             {"seconds", 36},
                             {"passPercent", 60}}},
                           {"answers", Json::array()}});
    TestApp app(AppOptions{.dataDir = dir.path(), .locale = "hi_IN.UTF-8"});
    app.goHome();
    app.click("mainScreenPanel/Progress");
    app.step(3);
    EXPECT_EQ(app.get("rounds/Round:0/What")["text"], "समयबद्ध परीक्षा: 30 मिनट में 50 प्रश्न");
    std::string ready = app.get("Canvas/readyText")["text"];
    EXPECT_NE(ready.find("30 मिनट में 50 प्रश्न"), std::string::npos) << ready;
}

TEST(Companion, MistakesAreDrawnAndRetiredAfterTwoRightAnswersInARow) {
    ll::random().seed(5);
    TestApp app;
    app.goHome();
    practiceTest(app, [](int q) { return q < 3; });
    Json given = app.field("Questions", "QGiven");
    Json ids = app.field("Questions", "Id");
    std::set<std::string> wrong;
    for (int q = 0; q < 3; ++q) wrong.insert(ids[given[q].get<std::size_t>()]);
    app.click("resultPnl/home");
    app.step(2);
    app.click("CategarySelectionBack");
    app.click("TimedExam");
    app.step(3);
    EXPECT_EQ(app.get("StartMistakes/Detail")["text"], "3 to practise");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        if (round == 0)
            app.click("StartMistakes");
        else
            app.click("resultPnl/again");
        Json drawn = app.field("ExamScript", "QGivenIds");
        EXPECT_EQ(std::set<std::string>(drawn.begin(), drawn.end()), wrong);
        examRound(app, [](int) { return false; });
        EXPECT_EQ(app.get("Canvas/resultPnl/verdictText")["text"], "My mistakes");
    }
    // Right twice in a row: retired. "Again" has nothing left to ask: it goes
    // back to the menu, which says so at once.
    app.click("resultPnl/again");
    EXPECT_TRUE(app.active("Canvas/menuPnl"));
    EXPECT_FALSE(app.active("Canvas/resultPnl"));
    EXPECT_EQ(app.get("StartMistakes/Detail")["text"], "None to practise");
    EXPECT_FALSE(app.get("StartMistakes")["interactable"].get<bool>());
}

TEST(Companion, TheStudyModeSearchesBothLanguagesAsTheUserTypes) {
    TestApp app;
    app.goHome();
    app.click("mainScreenPanel/Study");
    app.step(3);
    ASSERT_EQ(app.scene(), "StudyScene");
    const std::size_t all = app.field("StudyScript", "shownIds").size();
    EXPECT_GT(all, 500u);
    // Only the rows in view exist.
    EXPECT_LT(app.get("EntriesView/entries")["children"].size(), 8u);

    // A Hindi word while the screen is in English: the entries whose Hindi
    // text holds it, shown in English.
    app.cmd({{"cmd", "type"}, {"text", "हेलमेट"}});
    Json found = app.field("StudyScript", "shownIds");
    ASSERT_FALSE(found.empty());
    EXPECT_LT(found.size(), 30u);
    EXPECT_EQ(app.get("Canvas/countText")["text"], std::to_string(found.size()) + " questions");
    std::string first = app.get("entries/Entry:0/Question")["text"];
    EXPECT_NE(first.find("helmet"), std::string::npos) << first;
    // Each typed letter narrows at once; Backspace widens again.
    app.cmd({{"cmd", "key"}, {"key", "Backspace"}});
    EXPECT_GE(app.field("StudyScript", "shownIds").size(), found.size());
    app.click("clearSearch");
    EXPECT_EQ(app.field("StudyScript", "shownIds").size(), all);

    // English words in any case, every word must match; the on-screen keys type too.
    app.click("Keys");
    // The list ends above the keys, so its last row can be scrolled into sight.
    const double keysTop = app.get("Canvas/keys")["rect"][1].get<double>();
    const Json view = app.get("Canvas/EntriesView")["rect"];
    EXPECT_LE(view[1].get<double>() + view[3].get<double>(), keysTop);
    EXPECT_EQ(app.get("EntriesView/Scrollbar")["rect"][3], view[3]);
    for (const char* k : {"typeKey:Z", "typeKey:E", "typeKey:B", "typeKey:R", "typeKey:A"})
        app.click(k);
    Json zebra = app.field("StudyScript", "shownIds");
    ASSERT_FALSE(zebra.empty());
    app.cmd({{"cmd", "setValue"}, {"path", "EntriesView/Scrollbar"}, {"value", 1}});
    app.step(2);
    const Json last = app.get("entries/Entry:" + std::to_string(zebra.size() - 1))["rect"];
    EXPECT_LE(last[1].get<double>() + last[3].get<double>(), keysTop);
    app.click("typeKey:space");
    app.cmd({{"cmd", "type"}, {"text", "nowhere-such-word"}});
    EXPECT_TRUE(app.field("StudyScript", "shownIds").empty());
    EXPECT_EQ(app.get("Canvas/countText")["text"], "Nothing matches: try other words.");
    app.click("clearSearch");
    // The keys put away, the list has its whole height again.
    app.click("Canvas/Keys");
    EXPECT_FALSE(app.active("Canvas/keys"));
    EXPECT_GT(app.get("Canvas/EntriesView")["rect"][3].get<double>(), view[3].get<double>() + 100);

    // A topic, then the bookmarks: one bookmarked in the list shows there.
    app.click("SetFilter:5");  // parking, the fifth topic
    Json parking = app.field("StudyScript", "shownIds");
    EXPECT_EQ(app.field("StudyScript", "filter"), "parking");
    ASSERT_FALSE(parking.empty());
    EXPECT_LT(parking.size(), all);
    app.click("entries/Entry:0/Bookmark");
    EXPECT_EQ(app.get("entries/Entry:0/Bookmark/Label")["text"], "★ Bookmarked");
    app.click("SetFilter:11");  // bookmarked
    EXPECT_EQ(app.field("StudyScript", "shownIds"), Json::array({parking[0]}));

    // The bookmark is a round of its own on the exam screen.
    app.click("home");
    app.step(2);
    app.click("TimedExam");
    app.step(3);
    EXPECT_EQ(app.get("StartBookmarked/Detail")["text"], "1 saved");
    app.click("StartBookmarked");
    EXPECT_EQ(app.field("ExamScript", "QGiven").size(), 1u);
}

// Under "Bookmarked" a bookmark dropped leaves the list at once: the rows
// below move up into its place and the view stays where it stood. Under
// any other filter the entry stays listed, its mark on or off.
TEST(Companion, ABookmarkDroppedUnderTheBookmarkedFilterLeavesTheListAtOnce) {
    TestApp app;
    app.goHome();
    app.click("mainScreenPanel/Study");
    app.step(3);
    auto shown = [&] { return app.field("StudyScript", "shownIds"); };
    auto mark = [&](int row) {
        return app.get("entries/Entry:" + std::to_string(row) + "/Bookmark/Label")["text"];
    };
    const Json all = shown();
    ASSERT_GT(all.size(), 200u);
    app.click("entries/Entry:1/Bookmark");
    EXPECT_EQ(mark(1), "★ Bookmarked");
    EXPECT_EQ(shown(), all);
    app.click("entries/Entry:1/Bookmark");
    EXPECT_EQ(mark(1), "☆ Bookmark");
    EXPECT_EQ(shown(), all) << "unmarked under All, it stays listed";

    for (int k = 0; k < 12; ++k)
        ASSERT_TRUE(quiz::setBookmark(all[k * 10].get<std::string>(), true));
    app.click("SetFilter:11");  // bookmarked
    const Json marked = shown();
    ASSERT_EQ(marked.size(), 12u);
    app.click("entries/Entry:1/Bookmark");
    Json left = marked;
    left.erase(left.begin() + 1);
    EXPECT_EQ(shown(), left);
    EXPECT_FALSE(quiz::isBookmarked(marked[1].get<std::string>()));
    EXPECT_EQ(app.get("Canvas/countText")["text"], "11 questions");
    EXPECT_EQ(mark(1), "★ Bookmarked") << "the next one took the row";

    // Half-way down the list: the row dropped is filled by the next, in place.
    app.cmd({{"cmd", "setValue"}, {"path", "EntriesView/Scrollbar"}, {"value", 0.5}});
    app.step(2);
    const Json at = app.get("entries/Entry:5")["rect"];
    const std::string next = app.get("entries/Entry:6/Question")["text"];
    app.click("entries/Entry:5/Bookmark");
    app.step(2);
    EXPECT_EQ(shown().size(), 10u);
    EXPECT_NEAR(app.get("entries/Entry:5")["rect"][1].get<double>(), at[1].get<double>(), 0.01)
        << "the view did not move";
    EXPECT_EQ(app.get("entries/Entry:5/Question")["text"], next);

    // The bookmarks kept are what the list shows, after leaving and coming back.
    const Json kept = shown();
    app.click("home");
    app.step(2);
    app.click("mainScreenPanel/Study");
    app.step(3);
    app.click("SetFilter:11");
    EXPECT_EQ(shown(), kept);
    // The last one dropped: the list says there are none, not that the words found nothing.
    while (!shown().empty()) app.click("entries/Entry:0/Bookmark");
    EXPECT_EQ(app.get("Canvas/countText")["text"],
              "No bookmarks yet: press ☆ Bookmark on a question to keep it here.");
    app.step(1);
    auto* bar = app.engine->scenes()
                    .findPath("Canvas/EntriesView/Scrollbar")
                    ->getComponent<ll::Scrollbar>();
    EXPECT_EQ(bar->size, 1.0f) << "an empty list has nothing to scroll: the thumb fills the bar";
    app.click("SetFilter:0");
    app.cmd({{"cmd", "type"}, {"text", "nowhere-such-word"}});
    EXPECT_EQ(app.get("Canvas/countText")["text"], "Nothing matches: try other words.");
}

// Upright too the keys shorten the list and its scrollbar to end above them,
// and a turn of the screen while they show fits the list to the new layout.
TEST(Companion, WithTheKeysShownTheListAndItsBarEndAboveThemInEitherLayout) {
    TestApp app;
    app.goHome();
    app.click("mainScreenPanel/Study");
    app.step(3);
    auto check = [&](const char* layout) {
        SCOPED_TRACE(layout);
        const Json keys = app.get("Canvas/keys")["rect"];
        const Json view = app.get("Canvas/EntriesView")["rect"];
        const Json bar = app.get("EntriesView/Scrollbar")["rect"];
        EXPECT_LE(view[1].get<double>() + view[3].get<double>(), keys[1].get<double>());
        EXPECT_GT(view[3].get<double>(), 200);
        EXPECT_NEAR(bar[3].get<double>(), view[3].get<double>(), 0.5)
            << "the bar as tall as the list";
    };
    ll::setUiFrame(ll::uiFrameFor(412, 915, true));
    app.step(1);
    app.click("Keys");
    check("upright");
    ll::setUiFrame({});
    app.step(2);
    check("turned to landscape");
    ll::setUiFrame(ll::uiFrameFor(412, 915, true));
    app.step(2);
    check("turned upright again");
    app.click("Keys");
    const Json view = app.get("Canvas/EntriesView")["rect"];
    EXPECT_NEAR(app.get("EntriesView/Scrollbar")["rect"][3].get<double>(), view[3].get<double>(),
                0.5);
    ll::setUiFrame({});
}

// In Hindi the entries are shown in Hindi, and English words find them too.
TEST(Companion, InHindiTheStudyModeShowsHindiAndFindsEnglishWords) {
    TestApp app(AppOptions{.locale = "hi_IN.UTF-8"});
    app.goHome();
    app.click("mainScreenPanel/Study");
    app.step(3);
    // The on-screen keys start on Devanagari in Hindi.
    app.click("Keys");
    for (const char* k : {"ह", "े", "ल", "म", "े", "ट"}) app.click(std::string("typeKey:") + k);
    EXPECT_EQ(app.field("InputField", "text"), "हेलमेट");
    EXPECT_FALSE(app.field("StudyScript", "shownIds").empty());
    app.click("clearSearch");
    // The keys have no nukta: सडक finds what सड़क finds; ज़ typed as one code
    // point finds what ज with a nukta sign finds.
    for (const char* k : {"स", "ड", "क"}) app.click(std::string("typeKey:") + k);
    Json road = app.field("StudyScript", "shownIds");
    EXPECT_GT(road.size(), 100u);
    app.click("clearSearch");
    app.cmd({{"cmd", "type"}, {"text", "सड़क"}});
    EXPECT_EQ(app.field("StudyScript", "shownIds"), road);
    app.click("clearSearch");
    app.cmd({{"cmd", "type"}, {"text", "\u095Bेबरा"}});
    Json zebra = app.field("StudyScript", "shownIds");
    EXPECT_FALSE(zebra.empty());
    app.click("clearSearch");
    app.cmd({{"cmd", "type"}, {"text", "ज़ेबरा"}});
    EXPECT_EQ(app.field("StudyScript", "shownIds"), zebra);
    app.click("clearSearch");
    app.click("Devanagari/SwitchKeys");
    EXPECT_TRUE(app.active("keys/Latin"));
    app.cmd({{"cmd", "type"}, {"text", "helmet"}});
    ASSERT_FALSE(app.field("StudyScript", "shownIds").empty());
    std::string q = app.get("entries/Entry:0/Question")["text"];
    EXPECT_NE(q.find("हेलमेट"), std::string::npos) << q;
    EXPECT_EQ(app.get("entries/Entry:0/Bookmark/Label")["text"], "☆ बुकमार्क करें");
}

// What is kept names entries by id: a bank update that moves every entry
// still finds the same question.
TEST(Companion, AKeptMistakeFindsItsQuestionAfterTheBankMovedItsEntries) {
    lltest::TempDir dir;
    auto bank = *ll::parseJson(*ll::readFile(std::string(LL_SOURCE_DIR) + "/assets/quiz/bank.json"),
                               nullptr, false);
    std::string question;
    for (auto& e : bank["data"])
        if (e["id"] == "q0003") question = e["Question"];
    ASSERT_FALSE(question.empty());
    std::reverse(bank["data"].begin(), bank["data"].end());
    bank["version"] = 999;  // a bank the app did not ship: left as it is
    ll::writeFileAtomically(dir.path() + "/DATA.json", bank.dump());
    ll::Records(dir.path() + "/prefs.sqlite")
        .append("rounds",
                {{"kind", "test"},
                 {"right", 0},
                 {"total", 2},
                 {"answers", Json::array({Json::array({"q0003", 0}), Json::array({"q9999", 0})})}});

    // An id the bank no longer has is passed over, by the progress screen too.
    TestApp app(AppOptions{.dataDir = dir.path()});
    app.goHome();
    app.click("mainScreenPanel/Progress");
    app.step(3);
    EXPECT_EQ(app.field("ProgressScript", "mistakeCount"), 1);
    app.back();
    app.step(2);
    app.click("TimedExam");
    app.step(3);
    EXPECT_EQ(app.get("StartMistakes/Detail")["text"], "1 to practise");
    app.click("StartMistakes");
    EXPECT_EQ(app.field("ExamScript", "QGivenIds"), Json::array({"q0003"}));
    EXPECT_EQ(app.get("questionPnl/QuestionText")["text"], question);
}
