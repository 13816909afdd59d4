// Installing the built-in bank over what a device already holds: a bank the
// app shipped earlier is replaced so corrections reach it, any other file is
// left alone, and pictures always pair with their questions by sign name.
#include "support/test_app.h"

#include "platform/core/digest.h"
#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "quiz/BankFile.h"
#include "quiz/Questions.h"

#include <gtest/gtest.h>

#include <fstream>

using ll::Json;
using lltest::TestApp;

namespace {

std::string source(const std::string& rel) {
    return *ll::readFile(std::string(LL_SOURCE_DIR) + "/" + rel);
}

std::string builtIn() {
    return source("assets/quiz/bank.json");
}

// The bank every device installed before banks had a version.
std::string firstShippedBank() {
    return source("tests/quiz/fixtures/bank-unversioned.json");
}

Json builtInJson() {
    return *ll::parseJson(builtIn(), nullptr, false);
}

std::int64_t builtInVersion() {
    return *quiz::bankVersion(builtInJson());
}

// The built-in bank under another version.
std::string asVersion(std::int64_t v) {
    Json j = builtInJson();
    j["version"] = v;
    return j.dump();
}

struct Installed {
    const char* name;
    std::string (*content)();
    bool replaced;
};

void PrintTo(const Installed& c, std::ostream* os) {
    *os << c.name;
}

class Install : public ::testing::TestWithParam<Installed> {};

}  // namespace

TEST_P(Install, ReplacesOnlyABankTheAppShippedEarlier) {
    const Installed& c = GetParam();
    lltest::TempDir dir;
    const std::string before = c.content();
    std::ofstream(dir.path() + "/DATA.json", std::ios::binary) << before;

    TestApp app({.dataDir = dir.path()});
    app.step(2);
    const std::string after = *ll::readFile(dir.path() + "/DATA.json");
    if (c.replaced) {
        EXPECT_EQ(after, builtIn());
        bool logged = false;
        for (auto& l : ll::log().linesSince(0))
            if (l.text.rfind("SaveJsonData: replaced the installed question bank", 0) == 0)
                logged = true;
        EXPECT_TRUE(logged);
    } else {
        EXPECT_EQ(after, before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, Install,
    ::testing::Values(
        Installed{"FirstShippedBankWithoutVersion", firstShippedBank, true},
        Installed{"EarlierVersion", [] { return asVersion(builtInVersion() - 1); }, true},
        Installed{"VersionOne", [] { return asVersion(1); }, true},
        Installed{"SameVersion", [] { return asVersion(builtInVersion()); }, false},
        Installed{"NewerVersion", [] { return asVersion(builtInVersion() + 1); }, false},
        // The first shipped bank, edited by hand: no longer the app's own.
        Installed{"EditedFirstBank", [] { return firstShippedBank() + "\n"; }, false},
        Installed{"OwnBankWithoutVersion",
                  [] {
                      return std::string(
                          R"({"data":[{"Question":"q","Answer":"a","option":["a","b","c"]}]})");
                  },
                  false},
        Installed{"VersionIsNotANumber", [] { return std::string(R"({"version":"1","data":[]})"); },
                  false},
        Installed{"NotJson", [] { return std::string("{\"data\": ["); }, false}),
    [](const ::testing::TestParamInfo<Installed>& p) { return std::string(p.param.name); });

TEST(Install, TheSceneKnowsTheFirstShippedBankByItsHash) {
    auto scene = ll::parseJson(source("assets/scenes/Splash.json"));
    ASSERT_TRUE(scene);
    bool listed = false;
    for (auto& o : (*scene)["objects"])
        for (auto& c : o.value("components", Json::array()))
            if (c.value("type", "") == "SaveJsonData")
                for (auto& h : c["earlierBanks"]) listed |= h == ll::sha256Hex(firstShippedBank());
    EXPECT_TRUE(listed);
    // A known digest, so the helper is SHA-256 itself.
    EXPECT_EQ(ll::sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The fault this guards against: pictures were taken slot by slot from the
// built-in bank, so an installed bank whose order differed put one sign's
// picture beside another sign's question.
TEST(Install, PicturesPairWithTheirQuestionsBySignName) {
    lltest::TempDir dir;
    // The built-in bank without its first entry, under no version: a file
    // the app did not ship, so it stays, and every entry moves up one place.
    Json bank = builtInJson();
    bank.erase("version");
    bank["data"].erase(bank["data"].begin());
    std::ofstream(dir.path() + "/DATA.json", std::ios::binary) << bank.dump();

    TestApp app({.dataDir = dir.path()});
    app.goHome();
    app.click("LLTest");
    for (int i = 0; i < 10 && app.scene() != "DriveTest"; ++i) app.step();
    ASSERT_EQ(app.scene(), "DriveTest");
    Questions& q = *app.engine->scenes().findPath("Questions")->getComponent<Questions>();
    ASSERT_EQ(q.Image.size(), bank["data"].size());
    int withPicture = 0;
    for (std::size_t i = 0; i < bank["data"].size(); ++i) {
        const Json& e = bank["data"][i];
        EXPECT_EQ(q.Image[i].name,
                  e.contains("sign") ? "signs/" + e["sign"].get<std::string>() : std::string())
            << "entry " << i << ": " << e["Question"];
        withPicture += e.contains("sign");
    }
    EXPECT_GT(withPicture, 90);

    // On screen: a sign question shows its own sign.
    for (std::size_t i = 0; i < bank["data"].size(); ++i) {
        if (bank["data"][i].value("sign", "") != "cautionary/unguarded-level-crossing") continue;
        q.numbers = {static_cast<std::int32_t>(i)};
        q.SetQuestion();
        app.step();
        EXPECT_EQ(app.get("questionPnl/imageSPR")["sprite"],
                  "signs/cautionary/unguarded-level-crossing");
        EXPECT_EQ(app.get("QuestionText")["text"], bank["data"][i]["Question"]);
    }
}
