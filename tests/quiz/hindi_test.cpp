// The quiz, the exam and the sign pages in Hindi: the Hindi bank is installed
// beside DATA.json and asked while it translates the installed bank, each
// question with the picture and topic of its English entry; a bank someone
// else put in DATA.json is shown as it is.
#include "support/test_app.h"

#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "quiz/Questions.h"

#include <gtest/gtest.h>

#include <fstream>

using ll::Json;
using lltest::AppOptions;
using lltest::TestApp;

namespace {

Json asset(const std::string& name) {
    return *ll::parseJson(*ll::readFile(std::string(LL_SOURCE_DIR) + "/assets/" + name + ".json"));
}

bool hasDevanagari(const std::string& s) {
    // U+0900..U+097F is E0 A4 80 .. E0 A5 BF in UTF-8.
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) == 0xE0 &&
            (static_cast<unsigned char>(s[i + 1]) == 0xA4 ||
             static_cast<unsigned char>(s[i + 1]) == 0xA5))
            return true;
    return false;
}

AppOptions hindi() {
    AppOptions o;
    o.locale = "hi_IN.UTF-8";
    return o;
}

Questions& quizOf(TestApp& app) {
    return *app.engine->scenes().findPath("Questions")->getComponent<Questions>();
}

void openQuiz(TestApp& app) {
    app.goHome();
    app.click("LLTest");
    app.step(3);
    ASSERT_EQ(app.scene(), "DriveTest");
}

}  // namespace

TEST(HindiQuiz, QuestionsComeInHindiWithThePicturesOfTheirEntries) {
    TestApp app(hindi());
    openQuiz(app);
    EXPECT_TRUE(ll::files().exists(app.dataDir() + "/DATA.hi.json"))
        << "the Hindi bank is installed";
    Json en = asset("quiz/bank"), hi = asset("quiz/bank.hi");
    Questions& q = quizOf(app);
    ASSERT_EQ(q.NoLevels, static_cast<std::int32_t>(en["data"].size()));
    for (int k = 0; k < 20; ++k) {
        auto a = static_cast<std::size_t>(q.QGiven.back());
        const Json& e = en["data"][a];
        std::string shown = app.get("QuestionText")["text"];
        EXPECT_EQ(shown, hi["data"][a]["Question"].get<std::string>());
        EXPECT_TRUE(hasDevanagari(shown)) << shown;
        // The picture is the English entry's sign, the answer one of the options shown.
        EXPECT_EQ(q.Image[a].name,
                  e.contains("sign") ? "signs/" + e["sign"].get<std::string>() : "")
            << "entry " << a;
        std::vector<std::string> options;
        for (int o = 1; o <= 3; ++o)
            options.push_back(app.get("Option" + std::to_string(o) + "Text")["text"]);
        EXPECT_NE(std::find(options.begin(), options.end(), q.answer[a]), options.end());
        // Answer right: the score reads in Hindi with Latin digits.
        for (int o = 1; o <= 3; ++o)
            if (options[static_cast<std::size_t>(o - 1)] == q.answer[a]) {
                app.click("Option" + std::to_string(o) + "/check:Option" + std::to_string(o) +
                          "Text");
                break;
            }
        EXPECT_EQ(app.get("scorText")["text"], "अंक : " + std::to_string(k + 1));
        app.click("next");
    }
    EXPECT_TRUE(app.active("resultPnl"));
    EXPECT_EQ(app.get("QueCntText")["text"], "20/20");
}

TEST(HindiQuiz, ABankSomeoneElsePutInDataJsonIsAskedAsItIs) {
    lltest::TempDir data;
    Json custom = {{"data", Json::array()}};
    for (int i = 0; i < 25; ++i)
        custom["data"].push_back({{"Question", "मेरा प्रश्न " + std::to_string(i)},
                                  {"Answer", "हाँ"},
                                  {"option", {"हाँ", "नहीं", "पता नहीं"}}});
    std::ofstream(data.path() + "/DATA.json") << custom.dump();
    AppOptions o = hindi();
    o.dataDir = data.path();
    TestApp app(o);
    openQuiz(app);
    std::string shown = app.get("QuestionText")["text"];
    EXPECT_EQ(shown.rfind("मेरा प्रश्न ", 0), 0u) << shown;
    EXPECT_TRUE(ll::log().contains(
        "DATA.json is not the bank DATA.hi.json translates; the questions are in English"));
}

TEST(HindiQuiz, TheExamOffersItsFormatsAndTopicsInHindi) {
    TestApp app(hindi());
    app.goHome();
    app.engine->scenes().load("ExamScene");
    app.step(3);
    ASSERT_EQ(app.scene(), "ExamScene");
    Json topics = asset("quiz/topics.hi"), formats = asset("quiz/exam.hi");
    std::vector<std::string> texts;
    ll::Object* canvas = app.engine->scenes().findPath("Canvas");
    ll::forEachObject(*canvas, [&](ll::Object& o) {
        if (auto* t = o.getComponent<ll::Text>(); t && o.activeInHierarchy())
            texts.push_back(t->text);
    });
    auto shown = [&](const std::string& s) {
        return std::find(texts.begin(), texts.end(), s) != texts.end();
    };
    for (const Json& t : topics["topics"]) EXPECT_TRUE(shown(t["name"])) << t["name"];
    for (const Json& p : formats["presets"]) EXPECT_TRUE(shown(p["name"])) << p["name"];
    EXPECT_TRUE(shown("परीक्षा और विषय अभ्यास"));
}

TEST(HindiSigns, ASignPageShowsHindiNamesAndFollowsALanguageChange) {
    TestApp app;  // English first
    app.goHome();
    app.click("StartBtn");
    app.click("CategarySignsBtn");
    app.click("mandatorySignsBtn");
    app.step(2);
    Json en = asset("signs/index"), hi = asset("signs/index.hi");
    ASSERT_EQ(en["signs"][0]["id"], "stop");
    const std::string cell = "mandatorySignsPanel/Content/Grid/stop";
    EXPECT_EQ(app.get(cell + "/Name")["text"], "Stop");

    // The language changes on the settings panel while the page is built.
    app.back();
    app.back();
    app.back();
    app.click("Settings");
    app.click("SetLanguage:1");
    app.step(2);
    app.back();
    app.click("StartBtn");
    app.click("CategarySignsBtn");
    app.click("mandatorySignsBtn");
    app.step(2);
    EXPECT_EQ(app.get(cell + "/Name")["text"], hi["signs"][0]["name"]);
    std::size_t mandatory = 0;
    for (const Json& sign : hi["signs"]) mandatory += sign["group"] == "mandatory";
    EXPECT_EQ(app.get("mandatorySignsPanel/Content/Grid")["children"].size(), mandatory)
        << "the page built in English is gone";
    app.click(cell);
    ASSERT_TRUE(app.active("signDetail"));
    EXPECT_EQ(app.get("signDetail/Card/Meaning")["text"], hi["signs"][0]["meaning"]);
    EXPECT_EQ(app.get("signDetail/Card/Action")["text"], hi["signs"][0]["action"]);
}
