// The built-in question bank and the sign art it points at: every entry can
// be asked and judged, nothing repeats, and every picture exists.
#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "quiz/BankFile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>

namespace {

std::string assets() {
    return std::string(LL_SOURCE_DIR) + "/assets";
}

ll::Json loadJson(const std::string& name) {
    auto text = quiz::readJsonAsset(assets(), name);
    EXPECT_TRUE(text) << name;
    auto j = text ? ll::parseJson(*text, nullptr, false) : std::nullopt;
    EXPECT_TRUE(j) << name << " is not strict JSON";
    return j ? *j : ll::Json();
}

// Lower-case words only, so copies that differ in case or punctuation match.
std::string normalise(const std::string& s) {
    std::string out;
    bool gap = false;
    for (unsigned char c : s) {
        if (std::isalnum(c)) {
            if (gap && !out.empty()) out += ' ';
            out += static_cast<char>(std::tolower(c));
            gap = false;
        } else {
            gap = true;
        }
    }
    return out;
}

bool hasArt(const std::string& sign) {
    return std::filesystem::is_regular_file(assets() + "/signs/" + sign + ".svg");
}

}  // namespace

TEST(BuiltInBank, EveryEntryCanBeAskedAndJudged) {
    ll::Json bank = loadJson("quiz/bank");
    ASSERT_TRUE(bank.is_object() && bank.contains("data") && bank["data"].is_array());
    const ll::Json& data = bank["data"];
    EXPECT_GE(data.size(), 500u);

    std::map<std::pair<std::string, std::string>, std::size_t> seen;  // (question, sign) -> entry
    int answerAt[3] = {0, 0, 0};
    for (std::size_t i = 0; i < data.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const ll::Json& e = data[i];
        ASSERT_TRUE(e.is_object());
        ASSERT_TRUE(e.contains("Question") && e["Question"].is_string());
        ASSERT_TRUE(e.contains("Answer") && e["Answer"].is_string());
        ASSERT_TRUE(e.contains("option") && e["option"].is_array());
        const std::string q = e["Question"], a = e["Answer"];
        EXPECT_FALSE(normalise(q).empty());
        ASSERT_EQ(e["option"].size(), 3u) << q;
        std::set<std::string> distinct;
        int matches = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            ASSERT_TRUE(e["option"][k].is_string());
            const std::string o = e["option"][k];
            distinct.insert(normalise(o));
            if (o == a) {
                ++matches;
                ++answerAt[k];
            }
        }
        EXPECT_EQ(distinct.size(), 3u) << "options of '" << q << "' are not all different";
        EXPECT_EQ(matches, 1) << "the answer of '" << q << "' is not exactly one option";
        // The same wording may be asked of different pictures.
        std::string sign =
            e.contains("sign") && e["sign"].is_string() ? e["sign"].get<std::string>() : "";
        auto [it, fresh] = seen.emplace(std::make_pair(normalise(q), sign), i);
        EXPECT_TRUE(fresh) << "'" << q << "' repeats entry " << it->second;
        if (e.contains("sign")) {
            ASSERT_TRUE(e["sign"].is_string());
            EXPECT_TRUE(hasArt(sign)) << "no art for " << sign;
        }
    }
    // The right answer is not always in the same place.
    for (int n : answerAt) EXPECT_GT(n, static_cast<int>(data.size()) / 5);
}

TEST(BuiltInBank, SignIndexListsDrawnSignsOfAllThreeGroups) {
    ll::Json index = loadJson("signs/index");
    ASSERT_TRUE(index.contains("signs") && index["signs"].is_array());
    std::map<std::string, int> perGroup;
    std::set<std::string> ids;
    for (const ll::Json& s : index["signs"]) {
        ASSERT_TRUE(s.is_object());
        const std::string id = s.value("id", ""), group = s.value("group", ""),
                          name = s.value("name", "");
        SCOPED_TRACE(group + "/" + id);
        EXPECT_FALSE(name.empty());
        EXPECT_FALSE(s.value("meaning", "").empty());
        EXPECT_FALSE(s.value("action", "").empty());
        EXPECT_TRUE(group == "mandatory" || group == "cautionary" || group == "informatory" ||
                    group == "markings" || group == "lights" || group == "hand-signals")
            << group;
        EXPECT_TRUE(ids.insert(group + "/" + id).second) << "listed twice";
        EXPECT_TRUE(hasArt(group + "/" + id));
        auto svg = ll::readFile(assets() + "/signs/" + group + "/" + id + ".svg");
        ASSERT_TRUE(svg);
        EXPECT_NE(svg->find("<svg"), std::string::npos);
        ++perGroup[group];
    }
    EXPECT_GE(ids.size(), 130u);
    for (const char* g : {"mandatory", "cautionary", "informatory"})
        EXPECT_GE(perGroup[g], 15) << g;
    for (const char* g : {"markings", "lights", "hand-signals"}) EXPECT_GE(perGroup[g], 5) << g;

    // Every picture of a question is listed, so road signs are on a sign page too.
    ll::Json bank = loadJson("quiz/bank");
    for (const ll::Json& e : bank["data"])
        if (e.contains("sign")) {
            EXPECT_TRUE(ids.count(e["sign"].get<std::string>())) << e["sign"];
        }
}

TEST(BuiltInBank, ReadsIntoFullTablesAndAPictureSlotPerEntry) {
    auto text = quiz::readJsonAsset(assets(), "quiz/bank");
    ASSERT_TRUE(text);
    quiz::BankTables t;
    std::string problem;
    ll::log().clear();
    ASSERT_TRUE(quiz::readBank(*text, "bank", t, &problem)) << problem;
    ll::Json bank = *ll::parseJson(*text, nullptr, false);
    const std::size_t n = bank["data"].size();
    EXPECT_EQ(t.NoLevels, static_cast<int>(n));
    ASSERT_EQ(t.numbers.size(), n) << "an entry was skipped";
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(t.numbers[i], static_cast<int>(i));
    EXPECT_EQ(t.Question[5], bank["data"][5]["Question"]);
    EXPECT_EQ(t.Option3[5], bank["data"][5]["option"][2]);
    for (std::size_t i = 0; i < n; ++i) {
        const ll::Json& e = bank["data"][i];
        EXPECT_EQ(t.sign[i], e.value("sign", "")) << i;
        EXPECT_EQ(t.topic[i], e["topic"]) << i;
        EXPECT_EQ(t.explanation[i], e["explanation"]) << i;
    }

    auto pictures = quiz::pictureTable(bank, assets());
    ASSERT_EQ(pictures.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
        const ll::Json& e = bank["data"][i];
        EXPECT_EQ(pictures[i].name,
                  e.contains("sign") ? "signs/" + e["sign"].get<std::string>() : "")
            << i;
    }
    EXPECT_EQ(ll::log().size(), 0u) << ll::log().linesSince(0).front().text;
}

struct BankCase {
    const char* name;
    const char* text;
    bool isBank;
    int noLevels;
    std::vector<std::int32_t> numbers;
};

void PrintTo(const BankCase& c, std::ostream* os) {
    *os << c.name;
}

class BankReading : public ::testing::TestWithParam<BankCase> {};

TEST_P(BankReading, KeepsPositionsAndSkipsWhatCannotBeAsked) {
    const BankCase& c = GetParam();
    quiz::BankTables t;
    std::string problem;
    EXPECT_EQ(quiz::readBank(c.text, "test", t, &problem), c.isBank) << problem;
    EXPECT_EQ(t.NoLevels, c.noLevels);
    EXPECT_EQ(t.numbers, c.numbers);
    EXPECT_EQ(t.Question.size(), static_cast<std::size_t>(c.noLevels));
    EXPECT_EQ(t.Option3.size(), static_cast<std::size_t>(c.noLevels));
    if (!c.isBank) {
        EXPECT_FALSE(problem.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BankReading,
    ::testing::Values(BankCase{"NotJson", R"({"data":[)", false, 0, {}},
                      BankCase{"CommentsAreNotJson", R"({"data":[] /* x */})", false, 0, {}},
                      BankCase{"NoData", R"({})", false, 0, {}},
                      BankCase{"DataNotAList", R"({"data":{}})", false, 0, {}},
                      BankCase{"RootAList", R"([])", false, 0, {}},
                      BankCase{"EmptyData", R"({"data":[]})", true, 0, {}},
                      BankCase{"MixedEntries",
                               R"({"data":[
            {"Question":"q0","Answer":"a","option":["a","b","c"]},
            {"Question":"q1","option":["a","b","c"]},
            {"Question":"q2","Answer":"a","option":["a","b"]},
            {"Question":"q3","Answer":"d","option":["a","b","c","d"]},
            5,
            {"Question":7,"Answer":true,"option":[1,2,true]},
            {"Question":"q6","Answer":"a","option":"a"},
            {"Question":"q7","Answer":"a","option":["a",null,"c"]},
            {"Question":"q8","Answer":"a","option":["a","b","c"],"sign":"x","extra":1}]})",
                               true,
                               9,
                               {0, 3, 5, 8}}),
    [](const ::testing::TestParamInfo<BankCase>& p) { return std::string(p.param.name); });

TEST(BankReading, AsManyEntriesAsTheBoundAreRead) {
    std::string text = "{\"data\":[";
    for (std::size_t i = 0; i < quiz::kMaxBankEntries; ++i)
        text += std::string(i ? "," : "") +
                R"({"Question":"q","Answer":"a","option":["a","b","c"],"sign":"x/y"})";
    text += "]}";
    quiz::BankTables t;
    std::string problem;
    ASSERT_TRUE(quiz::readBank(text, "big", t, &problem)) << problem;
    EXPECT_EQ(t.numbers.size(), quiz::kMaxBankEntries);
    // One more is refused, with the count.
    text.insert(text.size() - 2, R"(,{"Question":"q","Answer":"a","option":["a","b","c"]})");
    EXPECT_FALSE(quiz::readBank(text, "big", t, &problem));
    EXPECT_EQ(problem, "more than 5000 entries (5001)");
    EXPECT_TRUE(t.Question.empty());
}

TEST(BankReading, ValuesAreReadAsTextAndAFourthOptionIsIgnored) {
    quiz::BankTables t;
    ASSERT_TRUE(quiz::readBank(R"({"data":[
        {"Question":"q","Answer":"d","option":["a","b","c","d"]},
        {"Question":7,"Answer":true,"option":[1,2.5,true]}]})",
                               "test", t, nullptr));
    EXPECT_EQ(t.Option1[0], "a");
    EXPECT_EQ(t.Option3[0], "c");
    EXPECT_EQ(t.answer[0], "d");
    EXPECT_EQ(t.Question[1], "7");
    EXPECT_EQ(t.answer[1], "true");
    EXPECT_EQ(t.Option2[1], "2.5");
}

TEST(PictureTable, OneSlotPerEntryAndOnlyArtThatExists) {
    ll::log().clear();
    auto bank = ll::parseJson(R"({"data":[
        {"Question":"a","sign":"mandatory/stop"}, {"Question":"b"}, {"Question":"c","sign":"mandatory/no-such-sign"},
        {"Question":"d","sign":"../../ui/logo"}, {"Question":"e","sign":7}, 3]})");
    ASSERT_TRUE(bank);
    auto table = quiz::pictureTable(*bank, assets());
    ASSERT_EQ(table.size(), 6u);
    EXPECT_EQ(table[0].name, "signs/mandatory/stop");
    for (std::size_t i = 1; i < table.size(); ++i) EXPECT_FALSE(table[i]) << i;
    EXPECT_TRUE(ll::log().contains("Question 2: no picture 'signs/mandatory/no-such-sign'"));
    EXPECT_TRUE(quiz::pictureTable(ll::Json::object(), assets()).empty());
}

TEST(RoundDraw, EntriesKeptApartMeetOnlyWhenNothingElseIsLeft) {
    quiz::BankTables t;
    std::string problem;
    ASSERT_TRUE(quiz::readBank(R"({"data": [
        {"Question": "a", "Answer": "x", "option": ["x", "y", "z"], "apart": "m"},
        {"Question": "b", "Answer": "x", "option": ["x", "y", "z"], "apart": ["n", "m"]},
        {"Question": "c", "Answer": "x", "option": ["x", "y", "z"], "sign": "lights/red"},
        {"Question": "d", "Answer": "x", "option": ["x", "y", "z"], "sign": "lights/red"},
        {"Question": "e", "Answer": "x", "option": ["x", "y", "z"], "apart": 7}
    ]})",
                               "test", t, &problem))
        << problem;
    const quiz::DrawKeys keys = quiz::drawKeys(t);
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys.count, 3u);  // m, n and the picture
    EXPECT_EQ(keys.keysAt(1), 2u);
    EXPECT_EQ(keys.keysAt(4), 0u);  // a mark that is no text is no mark
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        ll::random().seed(seed);
        // With 0 and 2 drawn, only 4 shares no key with them.
        EXPECT_EQ(quiz::drawIndex({1, 3, 4}, {0, 2}, keys), 2u);
        // Every entry left is kept apart from one drawn: any of them may come.
        EXPECT_LT(quiz::drawIndex({1, 3}, {0, 2}, keys), 2u);
    }
    std::set<std::size_t> seen;
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        ll::random().seed(seed);
        seen.insert(quiz::drawIndex({1, 3}, {0, 2}, keys));
    }
    EXPECT_EQ(seen.size(), 2u);
}

// Kept progress refers to entries by id: the built-in bank names each entry
// once, in both languages alike, and a bank without ids still gets lasting
// names, which tell apart entries that share a question.
TEST(BankReading, EveryEntryHasALastingId) {
    quiz::BankTables en, hi;
    ASSERT_TRUE(quiz::readBank(*quiz::readJsonAsset(assets(), "quiz/bank"), "en", en, nullptr));
    ASSERT_TRUE(quiz::readBank(*quiz::readJsonAsset(assets(), "quiz/bank.hi"), "hi", hi, nullptr));
    EXPECT_EQ(en.id, hi.id);
    EXPECT_EQ(std::set<std::string>(en.id.begin(), en.id.end()).size(), en.id.size());
    EXPECT_EQ(en.id.front(), "q0001");

    quiz::BankTables t;
    ASSERT_TRUE(quiz::readBank(R"({"data":[
        {"id":"q0007","Question":"q","Answer":"a","option":["a","b","c"]},
        {"Question":"What does this sign mean?","Answer":"a","option":["a","b","c"],"sign":"x/1"},
        {"Question":"What does this sign mean?","Answer":"a","option":["a","b","c"],"sign":"x/2"}]})",
                               "test", t, nullptr));
    EXPECT_EQ(t.id[0], "q0007");
    EXPECT_EQ(t.id[1], quiz::derivedEntryId("What does this sign mean?", "x/1", "a"));
    EXPECT_EQ(t.id[1].size(), 17u);
    EXPECT_NE(t.id[1], t.id[2]);
}
