// The string tables: texts by key in the chosen language, English where a
// language lacks one (logged once per key), and scene fields that name a
// string rewritten when the language changes, unless a script wrote them.
#include "platform/core/strings.h"
#include "platform/core/log.h"
#include "platform/core/scene_loader.h"
#include "platform/ui/widgets.h"
#include "registry/PlatformComponents.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// An asset folder with two small tables.
struct Tables {
    lltest::TempDir dir;
    Tables() {
        std::filesystem::create_directories(dir.path() + "/strings");
        std::ofstream(dir.path() + "/strings/en.json")
            << R"({ "language": "en", "strings": { "home.start": "Start", "home.exit": "Exit",
                    "quiz.score": "Score : ", "rate.title": "Enjoying {product}?" } })";
        std::ofstream(dir.path() + "/strings/hi.json")
            << R"({ "language": "hi", "strings": { "home.start": "शुरू करें",
                    "quiz.score": "अंक : ", "rate.title": "क्या आपको {product} पसंद आ रहा है?" } })";
        std::ofstream(dir.path() + "/strings/broken.json") << "{ not json";
    }
    const std::string& path() const { return dir.path(); }
};

int linesContaining(std::size_t since, const std::string& part) {
    int n = 0;
    for (auto& l : ll::log().linesSince(since))
        if (l.text.find(part) != std::string::npos) ++n;
    return n;
}

}  // namespace

TEST(Strings, AMissingTranslationFallsBackToEnglishWithOneLogLine) {
    Tables t;
    std::size_t mark = ll::log().size();
    ll::Strings s(t.path());
    EXPECT_EQ(s.languages(), (std::vector<std::string>{"en", "hi"}))
        << "the broken table is left out";
    EXPECT_EQ(linesContaining(mark, "broken.json cannot be read"), 1);

    EXPECT_EQ(s.text("home.start"), "Start");
    s.setLanguage("hi");
    EXPECT_EQ(s.language(), "hi");
    EXPECT_EQ(s.text("home.start"), "शुरू करें");

    mark = ll::log().size();
    EXPECT_EQ(s.text("home.exit"), "Exit");
    EXPECT_EQ(s.text("home.exit"), "Exit");
    EXPECT_EQ(linesContaining(mark, "'home.exit'"), 1) << "one line, however often it is shown";

    EXPECT_EQ(s.text("no.such"), "no.such") << "an unknown key shows itself";
    s.setLanguage("ta");
    EXPECT_EQ(s.language(), "en") << "a language without a table keeps English";
}

TEST(Strings, ScenesNameStringsAndALanguageChangeRewritesThem) {
    ll::registerPlatformComponents();
    Tables t;
    ll::Strings s(t.path());
    auto scene = ll::loadSceneText(R"({ "objects": [
        { "name": "Start", "components": [ { "type": "Text", "text": "@home.start" } ] },
        { "name": "Score", "components": [ { "type": "Text", "text": "@quiz.score" } ] },
        { "name": "Mail", "components": [ { "type": "Text", "text": "@@team" } ] },
        { "name": "Plain", "components": [ { "type": "Text", "text": "KA01" } ] }
      ] })",
                                   "test", "Test", t.path(), nullptr, &s);
    auto text = [&](const char* path) { return scene->findPath(path)->getComponent<ll::Text>(); };
    EXPECT_EQ(text("Start")->text, "Start");
    EXPECT_EQ(text("Mail")->text, "@team");

    // A script writes the score; the language change leaves it alone.
    text("Score")->text = "Score : 3";
    s.setLanguage("hi");
    EXPECT_EQ(text("Start")->text, "शुरू करें");
    EXPECT_EQ(text("Score")->text, "Score : 3");
    EXPECT_EQ(text("Plain")->text, "KA01");
    s.setLanguage("en");
    EXPECT_EQ(text("Start")->text, "Start");

    // A script's own texts follow through its listener while it lives.
    int rewrites = 0;
    s.whenChanged(*text("Plain"), [&] { ++rewrites; });
    s.setLanguage("hi");
    EXPECT_EQ(rewrites, 1);
    scene.reset();
    s.setLanguage("en");
    EXPECT_EQ(rewrites, 1) << "a listener outlived its owner";
}

TEST(Strings, AStringNoTableHasStopsTheLoadNamingIt) {
    ll::registerPlatformComponents();
    Tables t;
    ll::Strings s(t.path());
    try {
        ll::loadSceneText(R"({ "objects": [
            { "name": "Title", "components": [ { "type": "Text", "text": "@home.titel" } ] } ] })",
                          "typo.json", "Typo", t.path(), nullptr, &s);
        FAIL() << "the load went through";
    } catch (const ll::SceneLoadError& e) {
        std::string what = e.what();
        EXPECT_NE(what.find("typo.json"), std::string::npos) << what;
        EXPECT_NE(what.find("Title"), std::string::npos) << what;
        EXPECT_NE(what.find("home.titel"), std::string::npos) << what;
    }
}

TEST(Strings, ValuesGoWhereEachLanguagePutsThem) {
    lltest::AppOptions options;
    options.memoryPrefs = true;
    lltest::TestApp app(options);
    // The app's own tables: the product name inside the sentence.
    ll::Strings& s = app.engine->strings();
    s.setLanguage("en");
    EXPECT_EQ(ll::tr("rate.title", {{"product", "Learner Lane"}}), "Enjoying Learner Lane?");
    s.setLanguage("hi");
    EXPECT_EQ(ll::tr("rate.title", {{"product", "Learner Lane"}}),
              "क्या आपको Learner Lane पसंद आ रहा है?");
    EXPECT_EQ(ll::tr("lookup.mail.notFoundSubject", {{"number", "KA01AB1234"}}),
              "वाहन नंबर KA01AB1234 नहीं मिला");
}
