// The recent-number list: what is read from "vehdata.json", the bound on it,
// the list built only where it shows, and its timer.
#include "lookup/RecentNumbers.h"
#include "lookup_fixture.h"

#include "platform/core/files.h"
#include "platform/core/log.h"

using namespace lltest;
using ll::Json;

namespace {

struct ReadCase {
    const char* name;
    std::string text;
    std::vector<std::string> numbers;
    std::size_t skipped = 0, merged = 0, dropped = 0;
};

class ReadRecent : public ::testing::TestWithParam<ReadCase> {};

std::string fileOf(const Json& entries) {
    return Json{{"vehInfoData", entries}}.dump();
}

std::vector<std::string> numbered(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i < to; ++i) out.push_back("MH12DE" + std::to_string(1000 + i));
    return out;
}

}  // namespace

TEST_P(ReadRecent, NormalisesMergesAndKeepsTheNewest) {
    const ReadCase& c = GetParam();
    auto r = lookup::readRecentNumbers(c.text);
    ASSERT_TRUE(r.readable) << r.problem;
    EXPECT_EQ(r.numbers, c.numbers);
    EXPECT_EQ(r.skipped, c.skipped);
    EXPECT_EQ(r.merged, c.merged);
    EXPECT_EQ(r.dropped, c.dropped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRecent,
    ::testing::Values(
        ReadCase{"as_written", fileOf({"KA01A1", "AP09AB1234"}), {"KA01A1", "AP09AB1234"}},
        ReadCase{
            "spaces_and_case", fileOf({" mh 12 de 1433\t", "ka01a1"}), {"MH12DE1433", "KA01A1"}},
        ReadCase{"second_copies",
                 fileOf({"KA01A1", "ka01a1", " KA01A1 ", "AP09AB1234"}),
                 {"KA01A1", "AP09AB1234"},
                 0,
                 2},
        ReadCase{"eleven_fit_twelve_do_not",
                 fileOf({"MH12ABC1234", "MH12ABCD1234"}),
                 {"MH12ABC1234"},
                 1},
        ReadCase{"not_keypad_text",
                 fileOf({"", "   ", "MH-12", "MH12\xC3\xA9", 5, nullptr, Json::array()}),
                 {},
                 7},
        ReadCase{"newest_fifty", fileOf(numbered(0, 80)), numbered(30, 80), 0, 0, 30}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ReadRecent, WhatIsNoListIsUnreadableWithAReasonThatQuotesNothing) {
    for (std::string text : {std::string(R"({"vehInfoData":["SECRET1)"), std::string("[]"),
                             std::string(R"({"vehInfoData":"KA01A1"})"), std::string(300, '[')}) {
        auto r = lookup::readRecentNumbers(text);
        EXPECT_FALSE(r.readable) << text;
        EXPECT_FALSE(r.problem.empty());
        EXPECT_EQ(r.problem.find("SECRET"), std::string::npos) << r.problem;
    }
}

TEST(ReadRecent, AddingKeepsOneCopyAndTheBound) {
    auto list = numbered(0, 50);
    EXPECT_FALSE(lookup::addRecentNumber(list, "MH12DE1010"));
    EXPECT_TRUE(lookup::addRecentNumber(list, "KA01A1"));
    ASSERT_EQ(list.size(), lookup::kMaxRecent);
    EXPECT_EQ(list.front(), "MH12DE1001");
    EXPECT_EQ(list.back(), "KA01A1");
}

namespace {

std::vector<std::string> rowsShown(TestApp& app) {
    std::vector<std::string> out;
    Json content = app.get("Viewport/contant");
    for (auto& name : content["children"])
        if (app.get("contant/" + name.get<std::string>())["activeSelf"].get<bool>())
            out.push_back(name.get<std::string>());
    return out;
}

}  // namespace

// A file of an older version with thousands of entries opens at once; only
// the rows in view exist, and the wheel brings the others in.
TEST_F(LookupTest, AHugeFileOpensWithTheNewestFiftyAndOnlyTheRowsInView) {
    Json entries = Json::array();
    for (int i = 0; i < 250000; ++i) entries.push_back("mh12de" + std::to_string(1000 + i % 9000));
    for (auto& n : numbered(0, 49)) entries.push_back(n);
    entries.push_back("KA01A1");
    std::string text = fileOf(entries);
    ASSERT_GT(text.size(), 3'000'000u);
    ll::writeFileAtomically(file("vehdata.json"), text);

    auto app = openLookup();
    auto kept = app->field("API", "instance")["vehInfoData"];
    ASSERT_EQ(kept.size(), lookup::kMaxRecent);
    EXPECT_EQ(kept.back(), "KA01A1");
    EXPECT_LE(app->get("Viewport/contant")["children"].size(), 12u);

    app->click("keyboardon/recentBtn");
    auto top = rowsShown(*app);
    ASSERT_FALSE(top.empty()) << app->get("Viewport/contant").dump();
    EXPECT_EQ(top.front(), kept.front());
    EXPECT_EQ(
        app->cmd({{"cmd", "scroll"}, {"path", "listNumbers/Viewport"}, {"notches", -100}})["ok"],
        true);
    app->step(1);
    auto bottom = rowsShown(*app);
    EXPECT_NE(std::find(bottom.begin(), bottom.end(), "KA01A1"), bottom.end());
    EXPECT_EQ(std::find(bottom.begin(), bottom.end(), kept.front().get<std::string>()),
              bottom.end());
    EXPECT_LE(app->get("Viewport/contant")["children"].size(), 12u);
    EXPECT_NEAR(app->get("listNumbers/Scrollbar")["value"].get<float>(), 1.0f, 1e-4);

    // A row brought in by scrolling searches its own number.
    app->click("contant/KA01A1");
    ASSERT_TRUE(stepUntil(*app, [&] { return !app->active("Canvas/loading"); }));
    EXPECT_EQ(standin::unscramble(service.received().back().fields[0].second), "reg1:KA01A~reg2:1");
    EXPECT_EQ(ll::readFile(file("vehdata.json"))->size(), text.size());  // already there

    // A new number rewrites the file from the bounded list.
    app->click("keyboardon/reset/Reset");
    app->step(2);
    typeKeys(*app, "MH12DE1433");
    app->wait(0.3);
    searchAndWait(*app);
    auto saved = lookup::readRecentNumbers(*ll::readFile(file("vehdata.json")));
    ASSERT_EQ(saved.numbers.size(), lookup::kMaxRecent);
    EXPECT_EQ(saved.numbers.back(), "MH12DE1433");
    EXPECT_EQ(saved.numbers.front(), kept[1]);
    EXPECT_EQ(saved.dropped + saved.merged + saved.skipped, 0u);
}

TEST_F(LookupTest, ANumberWithSpacesIsShownAndSearchedAsTheKeypadWouldType) {
    ll::writeFileAtomically(file("vehdata.json"), fileOf({" mh 12 de 1433 ", "MH12DE1433"}));
    auto app = openLookup();
    EXPECT_EQ(app->get("Viewport/contant")["children"], Json::array({"MH12DE1433"}));
    app->click("keyboardon/recentBtn");
    app->click("contant/MH12DE1433");
    EXPECT_EQ(app->get("Canvas/number")["text"], "MH12DE1433");
    ASSERT_TRUE(stepUntil(*app, [&] { return !app->active("Canvas/loading"); }));
    EXPECT_EQ(standin::unscramble(service.received().back().fields[0].second),
              "reg1:MH12DE~reg2:1433");
    // Already there: the file is not touched.
    EXPECT_EQ(ll::readFile(file("vehdata.json")), fileOf({" mh 12 de 1433 ", "MH12DE1433"}));
}

TEST_F(LookupTest, TheCloseButtonStopsTheTenSecondTimer) {
    ll::writeFileAtomically(file("vehdata.json"), fileOf({"KA01A1"}));
    auto app = openLookup();
    app->click("keyboardon/recentBtn");
    app->wait(6);
    app->click("listNumbers/Normalset");
    EXPECT_FALSE(app->active("KeypadArea/listNumbers"));
    app->click("keyboardon/recentBtn");
    app->wait(6);  // the first timer would have closed it by now
    EXPECT_TRUE(app->active("KeypadArea/listNumbers"));
    app->wait(4.2);
    EXPECT_FALSE(app->active("KeypadArea/listNumbers"));
}

TEST_F(LookupTest, TheWheelScrollsOnlyTheViewUnderThePointer) {
    ll::writeFileAtomically(file("vehdata.json"), fileOf(numbered(0, 30)));
    auto app = openLookup();
    app->click("keyboardon/recentBtn");
    // Over the title, outside the view: nothing moves.
    app->cmd({{"cmd", "scroll"}, {"path", "listNumbers/Title"}, {"notches", -3}});
    EXPECT_EQ(app->get("listNumbers/Scrollbar")["value"], 0.0);
    app->cmd({{"cmd", "scroll"}, {"path", "listNumbers/Viewport"}, {"notches", -2.5}});
    float down = app->get("listNumbers/Scrollbar")["value"].get<float>();
    EXPECT_GT(down, 0.0f);
    EXPECT_NEAR(app->get("Viewport/contant")["rect"][1].get<float>(), 80 + 150 - 2.5f * 64,
                1.0f);  // the view's top, less 2.5 notches
    app->cmd({{"cmd", "scroll"}, {"path", "listNumbers/Viewport"}, {"notches", 100}});
    EXPECT_EQ(app->get("listNumbers/Scrollbar")["value"], 0.0);
    EXPECT_FALSE(
        app->tryCmd({{"cmd", "scroll"}, {"path", "listNumbers/Viewport"}, {"notches", "x"}})["ok"]);
}
