// The quiz as a user takes it: from the home screen through 20 questions to
// the review list, driven through the automation driver on the real scenes.
#include "support/test_app.h"

#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/input/vibration.h"
#include "platform/ui/widgets.h"
#include "players/common/player.h"
#include "quiz/BankFile.h"
#include "quiz/Questions.h"
#include "quiz/SaveJsonData.h"
#include "registry/AppScripts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

using ll::Json;
using lltest::TestApp;

namespace {

const char* kWhite = "#FFFFFFFF";
const char* kGreen = "#00FF00FF";
const char* kRed = "#FF0000FF";

std::string builtInBankText() {
    return *ll::readFile(std::string(LL_SOURCE_DIR) + "/assets/quiz/bank.json");
}

std::string bankPath(const TestApp& app) {
    return app.dataDir() + "/DATA.json";
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A bank of `n` entries whose right answer is always the second option.
Json secondOptionBank(int n) {
    Json data = Json::array();
    for (int i = 0; i < n; ++i) {
        std::string s = std::to_string(i);
        data.push_back({{"Question", "Custom question " + s},
                        {"Answer", "B" + s},
                        {"option", {"A" + s, "B" + s, "C" + s}}});
    }
    return {{"data", data}};
}

class Quiz : public ::testing::Test {
  protected:
    void SetUp() override {
        ll::random().seed(20261223);
        ASSERT_NE(ll::headlessVibration(), nullptr);
        ll::headlessVibration()->clear();
    }

    // From the splash through the home screen's test button, as a user.
    void open(TestApp& app, bool alreadyHome = false) {
        if (!alreadyHome) app.goHome();
        app.click("LLTest");
        for (int i = 0; i < 10 && app.scene() != "DriveTest"; ++i) app.step();
        ASSERT_EQ(app.scene(), "DriveTest");
    }

    static Questions& quiz(TestApp& app) {
        return *app.engine->scenes().findPath("Questions")->getComponent<Questions>();
    }
    static std::string label(TestApp& app, int k) {
        std::string n = "Option" + std::to_string(k) + "Text";
        return app.get("check:" + n + "/" + n)["text"];
    }
    static std::string button(int k) {
        return "Option" + std::to_string(k) + "/check:Option" + std::to_string(k) + "Text";
    }
    static std::string color(TestApp& app, int k) { return app.get(button(k))["color"]; }
    // 1 to 3, the option that holds the right answer; 0 when none does.
    static int rightOption(TestApp& app) {
        std::string a = app.field("Questions", "checkAnswer");
        for (int k = 1; k <= 3; ++k)
            if (label(app, k) == a) return k;
        return 0;
    }
    static std::string text(TestApp& app, const std::string& path) { return app.get(path)["text"]; }
    static std::string row(int k) { return "contant/Row" + std::to_string(k + 1); }

    // The picture element agrees with the picture table for the question on screen.
    static void expectPictureOfQuestion(TestApp& app) {
        Questions& q = quiz(app);
        const ll::Sprite& slot = q.Image[static_cast<std::size_t>(q.QGiven.back())];
        Json pic = app.get("questionPnl/imageSPR");
        EXPECT_EQ(pic["activeSelf"], static_cast<bool>(slot));
        EXPECT_EQ(pic["sprite"], slot ? Json(slot.name) : Json());
    }
};

void expectAllBuzzesOf60(std::size_t count) {
    auto calls = ll::headlessVibration()->calls();
    ASSERT_EQ(calls.size(), count);
    for (auto& c : calls) {
        EXPECT_EQ(c.kind, ll::HeadlessVibration::Call::Vibrate);
        EXPECT_EQ(c.milliseconds, 60);
    }
}

}  // namespace

TEST_F(Quiz, AllRightRunEndsWithTwentyRightMarksAndGoesHomeToCategories) {
    TestApp app;
    // The splash installed the built-in bank, byte for byte.
    EXPECT_EQ(ll::readFile(bankPath(app)), builtInBankText());
    open(app);

    Questions& q = quiz(app);
    const int n = q.NoLevels;
    EXPECT_GE(n, 250);
    ASSERT_EQ(q.QGiven.size(), 1u);
    // Every position but the one drawn, in ascending order.
    std::vector<std::int32_t> expect;
    for (int i = 0; i < n; ++i)
        if (i != q.QGiven[0]) expect.push_back(i);
    EXPECT_EQ(q.numbers, expect);
    EXPECT_EQ(text(app, "QueCntText"), "1/20");
    EXPECT_EQ(text(app, "scorText"), "Score : 0");

    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE("question " + std::to_string(i + 1));
        EXPECT_EQ(text(app, "QueCntText"), std::to_string(i + 1) + "/20");
        EXPECT_FALSE(app.active("questionPnl/next"));
        EXPECT_EQ(app.get("questionPnl")["animation"], "Play");
        EXPECT_EQ(text(app, "QuestionText"), q.Question[static_cast<std::size_t>(q.QGiven.back())]);
        expectPictureOfQuestion(app);
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(color(app, k), kWhite);
        int right = rightOption(app);
        ASSERT_NE(right, 0);
        app.click(button(right));
        for (int k = 1; k <= 3; ++k) {
            EXPECT_EQ(color(app, k), k == right ? kGreen : kWhite);
            EXPECT_EQ(app.get(button(k))["interactable"], false);
        }
        EXPECT_EQ(text(app, "scorText"), "Score : " + std::to_string(i + 1));
        EXPECT_TRUE(app.active("questionPnl/next"));
        // Tapping again does nothing: one answer per question.
        app.click(button(right % 3 + 1));
        EXPECT_EQ(q.SelectAnswers.size(), static_cast<std::size_t>(i + 1));
        app.click("questionPnl/next");
    }
    expectAllBuzzesOf60(20);

    EXPECT_FALSE(app.active("questionPnl"));
    EXPECT_TRUE(app.active("resultPnl"));
    std::set<std::int32_t> distinct(q.QGiven.begin(), q.QGiven.end());
    EXPECT_EQ(q.QGiven.size(), 20u);
    EXPECT_EQ(distinct.size(), 20u);
    EXPECT_EQ(q.correction, std::vector<std::int32_t>(20, 1));
    for (int k = 0; k < 20; ++k) {
        auto pos = static_cast<std::size_t>(q.QGiven[static_cast<std::size_t>(k)]);
        EXPECT_EQ(text(app, row(k) + "/Question"), q.Question[pos]);
        EXPECT_EQ(text(app, row(k) + "/Chosen"), q.answer[pos]);
        EXPECT_EQ(text(app, row(k) + "/Right"), q.answer[pos]);
        Json mark = app.get(row(k) + "/Mark");
        EXPECT_EQ(mark["sprite"], "ui/check");
        EXPECT_EQ(mark["color"], "#00CC00FF");
    }
    EXPECT_EQ(text(app, "ScoreRow/Score"), "20/20");
    // The verdict and the score head the results, above the list.
    EXPECT_EQ(text(app, "resultPnl/verdictText"), "Passed");
    EXPECT_EQ(text(app, "resultPnl/verdictDetail"), "20 of 20 right; 12 needed to pass");
    EXPECT_LT(app.get("resultPnl/verdictDetail")["rect"][1].get<double>(),
              app.get("resultPnl/Review")["rect"][1].get<double>());

    // The list is longer than its view and scrolls to the score row.
    auto rectOf = [&](const std::string& p) { return app.get(p)["rect"]; };
    Json view = rectOf("resultPnl/Review");
    auto bottom = [](const Json& r) { return r[1].get<double>() + r[3].get<double>(); };
    EXPECT_GT(bottom(rectOf("ScoreRow")), bottom(view));
    app.cmd({{"cmd", "setValue"}, {"path", "resultPnl/Review/Scrollbar"}, {"value", 1.0}});
    app.step();
    EXPECT_NEAR(bottom(rectOf("ScoreRow")), bottom(view), 0.5);
    EXPECT_LT(bottom(rectOf(row(0))), view[1].get<double>());

    app.click("resultPnl/home");
    app.step();
    ASSERT_EQ(app.scene(), "HomeScene");
    EXPECT_TRUE(app.active("CategarySelectionPanel"));
    EXPECT_FALSE(app.active("mainScreenPanel"));
}

TEST_F(Quiz, AllWrongRunKeepsTheScoreTextAndMarksEveryRowWrong) {
    TestApp app;
    open(app);
    Questions& q = quiz(app);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE("question " + std::to_string(i + 1));
        int right = rightOption(app);
        int wrong = right == 1 ? 2 : 1;
        app.click(button(wrong));
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(color(app, k), k == wrong   ? kRed
                                     : k == right ? kGreen
                                                  : kWhite)
                << "option " << k;
        EXPECT_EQ(text(app, "scorText"), "Score : 0");
        app.click("questionPnl/next");
    }
    expectAllBuzzesOf60(20);
    ASSERT_TRUE(app.active("resultPnl"));
    EXPECT_EQ(q.correction, std::vector<std::int32_t>(20, 0));
    for (int k = 0; k < 20; ++k) {
        auto pos = static_cast<std::size_t>(q.QGiven[static_cast<std::size_t>(k)]);
        EXPECT_NE(text(app, row(k) + "/Chosen"), q.answer[pos]);
        EXPECT_EQ(text(app, row(k) + "/Chosen"), q.SelectAnswers[static_cast<std::size_t>(k)]);
        EXPECT_EQ(text(app, row(k) + "/Right"), q.answer[pos]);
        Json mark = app.get(row(k) + "/Mark");
        EXPECT_EQ(mark["sprite"], "quiz/cross");
        EXPECT_EQ(mark["color"], kRed);
    }
    EXPECT_EQ(text(app, "ScoreRow/Score"), "0/20");
    EXPECT_EQ(text(app, "resultPnl/verdictText"), "Not passed");
    EXPECT_EQ(text(app, "resultPnl/verdictDetail"), "0 of 20 right; 12 needed to pass");

    // A new test starts from the full bank.
    app.click("restest");
    app.step();
    ASSERT_EQ(app.scene(), "DriveTest");
    Questions& again = quiz(app);
    EXPECT_NE(&again, &q);
    EXPECT_EQ(again.QGiven.size(), 1u);
    EXPECT_EQ(again.numbers.size(), static_cast<std::size_t>(again.NoLevels - 1));
    EXPECT_TRUE(again.SelectAnswers.empty());
    EXPECT_EQ(text(app, "QueCntText"), "1/20");
    EXPECT_EQ(text(app, "scorText"), "Score : 0");
    EXPECT_TRUE(app.active("questionPnl"));
    EXPECT_FALSE(app.active("resultPnl"));
}

TEST_F(Quiz, TheReviewShowsEachExplanationAndTheSignOfASignQuestion) {
    TestApp app;
    open(app);
    Questions& q = quiz(app);
    // Two questions worded alike about different signs, and one without a
    // picture, among the 19 still to come.
    std::vector<std::int32_t> alike, plain;
    for (std::int32_t p : q.numbers) {
        const auto i = static_cast<std::size_t>(p);
        if (q.Question[i] == "What does this sign mean?" && q.Image[i] && alike.size() < 2)
            alike.push_back(p);
        else if (!q.Image[i] && plain.size() < 17)
            plain.push_back(p);
    }
    ASSERT_EQ(alike.size(), 2u);
    q.numbers = plain;
    q.numbers.insert(q.numbers.end(), alike.begin(), alike.end());
    for (int i = 0; i < 20; ++i) {
        app.click(button(1));
        app.click("questionPnl/next");
    }
    ASSERT_TRUE(app.active("resultPnl"));
    std::set<std::string> signsShown;
    for (int k = 0; k < 20; ++k) {
        const auto pos = static_cast<std::size_t>(q.QGiven[static_cast<std::size_t>(k)]);
        SCOPED_TRACE(q.Question[pos]);
        EXPECT_FALSE(q.Explanation[pos].empty());
        EXPECT_EQ(text(app, row(k) + "/Explanation"), q.Explanation[pos]);
        Json sign = app.get(row(k) + "/Sign");
        EXPECT_EQ(sign["activeSelf"], static_cast<bool>(q.Image[pos]));
        if (q.Image[pos]) {
            EXPECT_EQ(sign["sprite"], q.Image[pos].name);
            signsShown.insert(sign["sprite"]);
        }
    }
    EXPECT_GE(signsShown.size(), 2u) << "rows asking the same about two signs look different";
}

TEST_F(Quiz, ExistingBankFileIsLeftAsItIsAndIsWhatTheQuizAsks) {
    lltest::TempDir dir;
    // Twenty usable entries, so one run asks every one of them: answers in
    // the second place, one with a fourth option holding the "answer", one
    // whose answer differs only in case, and one without an answer.
    Json bank = secondOptionBank(21);
    bank["data"][17] = {{"Question", "Custom question 17"},
                        {"Answer", "D17"},
                        {"option", {"A17", "B17", "C17", "D17"}}};
    bank["data"][18]["Answer"] = "b18";
    bank["data"][19].erase("Answer");
    const std::string text = bank.dump(2);
    writeFile(dir.path() + "/DATA.json", text);

    TestApp app({.dataDir = dir.path()});
    open(app);
    EXPECT_EQ(ll::readFile(bankPath(app)), text);
    EXPECT_TRUE(ll::log().contains("DATA.json: entry 19 skipped: no text \"Answer\""));
    Questions& q = quiz(app);
    EXPECT_EQ(q.NoLevels, 21);

    for (int i = 0; i < 20; ++i) {
        const int pos = q.QGiven.back();
        const std::string s = std::to_string(pos);
        SCOPED_TRACE("entry " + s);
        EXPECT_NE(pos, 19);
        EXPECT_EQ(Quiz::text(app, "QuestionText"), "Custom question " + s);
        EXPECT_EQ(label(app, 1), "A" + s);
        EXPECT_EQ(label(app, 2), "B" + s);
        EXPECT_EQ(label(app, 3), "C" + s);
        expectPictureOfQuestion(app);
        app.click(button(1));
        const bool answerShown = pos != 17 && pos != 18;
        EXPECT_EQ(color(app, 1), kRed);
        EXPECT_EQ(color(app, 2), answerShown ? kGreen : kWhite);
        EXPECT_EQ(color(app, 3), kWhite);
        app.click("questionPnl/next");
    }
    ASSERT_TRUE(app.active("resultPnl"));
    EXPECT_EQ(Quiz::text(app, "ScoreRow/Score"), "0/20");
    EXPECT_EQ(ll::readFile(bankPath(app)), text);
}

TEST_F(Quiz, ARunNeverAsksTwoEntriesKeptApart) {
    // Forty entries in twenty couples: ten share an "apart" mark (one as a
    // list), ten show the same picture. Twenty questions from forty can then
    // only be one of each couple, whatever the draw.
    lltest::TempDir dir;
    Json bank = secondOptionBank(40);
    const char* signs[] = {"mandatory/stop",        "mandatory/give-way",
                           "cautionary/cattle",     "cautionary/ferry",
                           "informatory/hospital",  "lights/red",
                           "markings/stop-line",    "mandatory/no-entry",
                           "cautionary/roundabout", "hand-signals/police-stop-front"};
    for (int c = 0; c < 20; ++c) {
        for (int k : {2 * c, 2 * c + 1}) {
            Json& e = bank["data"][static_cast<std::size_t>(k)];
            if (c < 10)
                e["apart"] = c == 0 && k == 1 ? Json::array({"other", "couple-0"})
                                              : Json("couple-" + std::to_string(c));
            else
                e["sign"] = signs[c - 10];
        }
    }
    writeFile(dir.path() + "/DATA.json", bank.dump());
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        ll::random().seed(seed);
        TestApp app({.dataDir = dir.path()});
        open(app);
        Questions& q = quiz(app);
        for (int i = 0; i < 20; ++i) {
            app.click(button(2));
            app.click("questionPnl/next");
        }
        ASSERT_TRUE(app.active("resultPnl"));
        std::set<int> couples;
        for (int pos : q.QGiven) couples.insert(pos / 2);
        EXPECT_EQ(couples.size(), 20u) << "seed " << seed;
    }
}

TEST_F(Quiz, APictureIsHiddenForAQuestionWithoutOneAndShownForTheNext) {
    TestApp app;
    open(app);
    Questions& q = quiz(app);
    auto pick = [&](bool withPicture) {
        for (auto p : q.numbers)
            if (static_cast<bool>(q.Image[static_cast<std::size_t>(p)]) == withPicture) return p;
        return -1;
    };
    // Draws `pos` next, leaving the rest of the bank to later questions.
    auto drawNext = [&](std::int32_t pos) {
        std::vector<std::int32_t> rest;
        for (auto p : q.numbers)
            if (p != pos) rest.push_back(p);
        q.numbers = {pos};
        app.click(button(1));
        app.click("questionPnl/next");
        q.numbers = rest;
        ASSERT_EQ(q.QGiven.back(), pos);
    };
    const std::int32_t plain = pick(false), signed_ = pick(true), plain2 = pick(false);
    ASSERT_GE(plain, 0);
    ASSERT_GE(signed_, 0);
    drawNext(plain);
    EXPECT_FALSE(app.get("questionPnl/imageSPR")["activeSelf"].get<bool>());
    EXPECT_TRUE(app.get("questionPnl/imageSPR")["sprite"].is_null());
    drawNext(signed_);
    Json pic = app.get("questionPnl/imageSPR");
    EXPECT_TRUE(pic["active"].get<bool>());
    EXPECT_EQ(pic["sprite"], q.Image[static_cast<std::size_t>(signed_)].name);
    EXPECT_EQ(pic["sprite"].get<std::string>().rfind("signs/", 0), 0u);
    drawNext(plain2);
    EXPECT_FALSE(app.get("questionPnl/imageSPR")["activeSelf"].get<bool>());
}

TEST_F(Quiz, ABankOfFewerThanTwentyEndsAfterItsLastQuestion) {
    lltest::TempDir dir;
    writeFile(dir.path() + "/DATA.json", secondOptionBank(3).dump());
    TestApp app({.dataDir = dir.path()});
    open(app);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(text(app, "QueCntText"), std::to_string(i + 1) + "/3");
        app.click(button(2));
        app.click("questionPnl/next");
    }
    expectAllBuzzesOf60(3);
    ASSERT_TRUE(app.active("resultPnl"));
    EXPECT_FALSE(app.active("questionPnl"));
    EXPECT_EQ(quiz(app).QGiven.size(), 3u);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(app.active(row(k)), k < 3) << k;
    EXPECT_EQ(text(app, "ScoreRow/Score"), "3/3");
    // The score row sits right under the last row shown.
    Json last = app.get(row(2))["rect"], score = app.get("ScoreRow")["rect"];
    const double pitch =
        app.get(row(1))["rect"][1].get<double>() - app.get(row(0))["rect"][1].get<double>();
    EXPECT_GT(pitch, last[3].get<double>());
    EXPECT_NEAR(score[1].get<double>(), last[1].get<double>() + pitch, 0.5);
}

struct UnusableBank {
    const char* name;
    const char* content;  // null: no file; "<dir>": a folder in its place
};

// Files far past what a bank of ours becomes, made once.
std::string bankOf(std::size_t entries, const std::string& entry) {
    std::string s = "{\"data\":[";
    for (std::size_t i = 0; i < entries; ++i) s += (i ? "," : "") + entry;
    return s + "]}";
}
const char* tooManyEntries() {
    static const std::string s = bankOf(::quiz::kMaxBankEntries + 1,
                                        R"({"Question":"q","Answer":"a","option":["a","b","c"]})");
    return s.c_str();
}
const char* millionTinyEntries() {
    static const std::string s = bankOf(1000000, "{}");
    return s.c_str();
}
const char* deeplyNested() {
    static const std::string s = "{\"data\": [" + std::string(200000, '[');
    return s.c_str();
}
const char* overTheByteBound() {
    static const std::string s = R"({"data":[{"Question":")" +
                                 std::string(::quiz::kMaxBankBytes, 'q') +
                                 R"(","Answer":"a","option":["a","b","c"]}]})";
    return s.c_str();
}

void PrintTo(const UnusableBank& b, std::ostream* os) {
    *os << b.name;
}

class QuizUnusableBank : public Quiz, public ::testing::WithParamInterface<UnusableBank> {};

TEST_P(QuizUnusableBank, TheBuiltInQuestionsAreAskedAndTheFileIsLeftAlone) {
    TestApp app;
    app.goHome();
    const std::string path = bankPath(app);
    std::filesystem::remove(path);
    const char* content = GetParam().content;
    if (content && std::string(content) == "<dir>")
        std::filesystem::create_directory(path);
    else if (content)
        writeFile(path, content);

    open(app, true);
    Questions& q = quiz(app);
    EXPECT_GE(q.NoLevels, 250);
    EXPECT_EQ(q.numbers.size() + 1, static_cast<std::size_t>(q.NoLevels));
    EXPECT_FALSE(text(app, "QuestionText").empty());
    bool logged = false;
    for (auto& l : ll::log().linesSince(0))
        if (l.text.rfind("DATA.json ", 0) == 0 &&
            l.text.find("using the built-in questions") != std::string::npos)
            logged = true;
    EXPECT_TRUE(logged);
    if (!content) {
        EXPECT_FALSE(std::filesystem::exists(path));
    } else if (std::string(content) == "<dir>") {
        EXPECT_TRUE(std::filesystem::is_directory(path));
    } else {
        EXPECT_EQ(ll::readFile(path), std::string(content));
    }
    app.click(button(1));
    app.click("questionPnl/next");
    EXPECT_EQ(text(app, "QueCntText"), "2/20");
}

INSTANTIATE_TEST_SUITE_P(
    Files, QuizUnusableBank,
    ::testing::Values(UnusableBank{"Missing", nullptr}, UnusableBank{"Unreadable", "<dir>"},
                      UnusableBank{"NotJson", "{\"data\": [ {\"Question\": "},
                      UnusableBank{"Empty", ""}, UnusableBank{"NoDataList", "{\"data\": 3}"},
                      UnusableBank{"NoEntries", "{\"data\": []}"},
                      UnusableBank{"NoUsableEntry", "{\"data\": [{\"Question\": \"q\"}, 4]}"},
                      UnusableBank{"TooManyEntries", tooManyEntries()},
                      UnusableBank{"MillionTinyEntries", millionTinyEntries()},
                      UnusableBank{"DeeplyNested", deeplyNested()},
                      UnusableBank{"OverTheByteBound", overTheByteBound()}),
    [](const ::testing::TestParamInfo<UnusableBank>& p) { return std::string(p.param.name); });

TEST_F(Quiz, InstallerWritesOnlyValidJsonAndOnlyWhenNoFileIsThere) {
    TestApp app;
    const std::string path = bankPath(app);
    ASSERT_TRUE(std::filesystem::exists(path));
    struct Case {
        const char* text;
        const char* asset;
        bool written;
    } cases[] = {
        {"{\"data\": [", "", false},       // rejected by the JSON reader
        {"", "quiz/no-such-bank", false},  // the asset is missing
        {"{\"data\": []}", "", true},      // written whole and unchanged
        {"", "quiz/bank", true},           // the text comes from the asset
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + c.asset);
        std::filesystem::remove(path);
        SaveJsonData installer;
        installer.text = c.text;
        installer.textAsset = c.asset;
        installer.onCreate();
        EXPECT_EQ(std::filesystem::exists(path), c.written);
        if (c.written) {
            EXPECT_EQ(ll::readFile(path), installer.text);
        }
    }
    // A file already there stays as it is, whatever it holds.
    writeFile(path, "not a bank");
    SaveJsonData installer;
    installer.textAsset = "quiz/bank";
    installer.onCreate();
    EXPECT_EQ(ll::readFile(path), std::string("not a bank"));
}

TEST_F(Quiz, WithNoBankAnywhereTheScreenOpensOnAnEmptyResult) {
    // The app's assets without the built-in bank, and no DATA.json.
    lltest::TempDir assets, data;
    std::filesystem::copy(std::string(LL_SOURCE_DIR) + "/assets", assets.path(),
                          std::filesystem::copy_options::recursive);
    std::filesystem::remove(assets.path() + "/quiz/bank.json");
    registerAppScripts();
    ll::log().clear();
    ll::EngineOptions o;
    o.assetDir = assets.path();
    o.dataDir = data.path();
    o.prefsFile = ":memory:";
    ll::Engine engine(std::move(o));
    ASSERT_TRUE(engine.start("Splash"));
    engine.frame(ll::kHeadlessFrameTime);
    EXPECT_TRUE(ll::log().contains("SaveJsonData: cannot read the built-in bank 'quiz/bank'"));
    EXPECT_FALSE(std::filesystem::exists(data.path() + "/DATA.json"));
    engine.scenes().load("DriveTest");
    for (int i = 0; i < 3; ++i) engine.frame(ll::kHeadlessFrameTime);
    ASSERT_EQ(engine.scenes().activeSceneName(), "DriveTest");
    EXPECT_TRUE(ll::log().contains("The built-in question bank is missing"));
    EXPECT_FALSE(engine.scenes().findPath("Canvas/questionPnl")->activeInHierarchy());
    EXPECT_TRUE(engine.scenes().findPath("Canvas/resultPnl")->activeInHierarchy());
    auto* score = engine.scenes().findPath("Canvas/resultPnl/Review/contant/ScoreRow/Score");
    EXPECT_EQ(score->getComponent<ll::Text>()->text, "0/0");
    EXPECT_FALSE(engine.scenes().findPath("Canvas/resultPnl/Review/contant/Row1")->activeSelf());
}

TEST_F(Quiz, TheDriversSeedReplaysARoundsQuestions) {
    auto round = [&](long long seed) {
        TestApp app;
        app.goHome();
        EXPECT_EQ(app.cmd({{"cmd", "seed"}, {"value", seed}})["ok"], true);
        open(app, true);
        return quiz(app).QGiven;
    };
    EXPECT_EQ(round(77), round(77));
    EXPECT_NE(round(77), round(78));
    TestApp app;
    for (Json bad : {Json(-1), Json(1.5), Json("7")}) {
        Json a = app.tryCmd({{"cmd", "seed"}, {"value", bad}});
        EXPECT_EQ(a["ok"], false) << bad;
    }
    EXPECT_EQ(app.tryCmd({{"cmd", "seed"}})["ok"], false) << "the value is required";
}

// On a phone held upright the test is one column: the question over the
// picture, the three answers under it across the screen, every text at least
// 14 device-independent pixels on a 360-pixel-wide phone (28 of its 720 units).
TEST_F(Quiz, UprightTheTestIsOneColumnOfLargeType) {
    TestApp app;
    app.goHome();
    ll::setUiFrame(ll::uiFrameFor(360, 640, true));
    open(app, true);
    auto rect = [&](const std::string& path) {
        Json r = app.get(path)["rect"];
        return ll::Rect{r[0], r[1], r[2], r[3]};
    };
    ll::Rect q = rect("QuestionText");
    float lastBottom = 0;
    for (int k = 1; k <= 3; ++k) {
        ll::Rect o = rect(button(k));
        EXPECT_GE(o.y, q.y + q.h) << "answer " << k << " under the question";
        EXPECT_GE(o.y, lastBottom) << "answers one under another";
        EXPECT_GE(o.w, 600) << "across the screen";
        EXPECT_GE(o.h, 96);  // 48 dp
        lastBottom = o.y + o.h;
    }
    ll::Object& panel = *app.engine->scenes().findPath("Canvas/questionPnl");
    ll::forEachObject(panel, [&](ll::Object& o) {
        auto* t = o.getComponent<ll::Text>();
        if (!t || !o.activeInHierarchy()) return;
        float size = t->portraitFontSize > 0 ? t->portraitFontSize : t->fontSize;
        EXPECT_GE(size, 28) << o.path();
    });
    // Answered by its buttons as in landscape.
    app.click(button(rightOption(app)));
    EXPECT_EQ(text(app, "scorText"), ll::tr("quiz.score") + "1");
}
