// The one JSON reader of outside input (its limits and messages), the UTF-8
// checks of text that leaves the app, and the bounded log.
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct BadJson {
    const char* name;
    std::string text;
    const char* where;   // the position the message must name
    const char* secret;  // text of the input the message must not quote
};

class JsonErrors : public ::testing::TestWithParam<BadJson> {};

std::string nested(std::size_t depth, const std::string& open, const std::string& close) {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += open;
    for (std::size_t i = 0; i < depth; ++i) s += close;
    return s;
}

}  // namespace

TEST_P(JsonErrors, GiveLineAndColumnAndNeverQuoteTheText) {
    const BadJson& c = GetParam();
    std::string error;
    EXPECT_FALSE(ll::parseJson(c.text, &error).has_value());
    EXPECT_NE(error.find(c.where), std::string::npos) << error;
    EXPECT_EQ(error.find(c.secret), std::string::npos) << error;
    EXPECT_EQ(error.find("last read"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonErrors,
    ::testing::Values(
        BadJson{"unclosed_quote", "{\"lookup\": {\"password\": \"hunter2}}\n", "line 1, column 35",
                "hunter2"},
        BadJson{"raw_tab", "{\n  \"lookup.password\": \"pa\tss-word\"\n}", "line 2, column",
                "ss-word"},
        BadJson{"bad_literal", "{\"a\": 1,\n \"b\": truthy-secret}", "line 2, column",
                "truthy-secret"},
        BadJson{"bad_escape", "{\"k\": \"abc\\qsecret\"}", "line 1, column", "secret"},
        BadJson{"number_overflow", "{\"pin\": 9e99999}", "too large", "99999"},
        BadJson{"deep_arrays", nested(200, "[", "]"), "nested deeper than 128 levels", "[["},
        BadJson{"deep_objects", nested(30000, "{\"a\":", "}"), "line 1, column 641", "{\"a\""},
        BadJson{"very_deep", nested(200000, "[", "]"), "nested deeper", "[["}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Json, DepthCountsOnlyBracketsOutsideStringsAndComments) {
    EXPECT_TRUE(ll::parseJson(nested(128, "[", "]")).has_value());
    std::string inString = "{\"text\": \"" + nested(500, "[", "]") + "\\\"{{{\"}";
    EXPECT_TRUE(ll::parseJson(inString).has_value());
    std::string inComments =
        "// " + nested(300, "[", "]") + "\n/* " + nested(300, "{", "}") + " */ [1]";
    EXPECT_TRUE(ll::parseJson(inComments).has_value());
    // Comments are plain text where they are not allowed; the reader refuses them.
    EXPECT_FALSE(ll::parseJson("// x\n[1]", nullptr, false).has_value());
}

TEST(Json, ItemLimitStopsBeforeTheValueIsBuilt) {
    std::string many = "[";
    for (int i = 0; i < 1000; ++i) many += "{},";
    many += "{}]";
    ll::JsonLimits limits;
    limits.maxItems = 500;
    std::string error;
    EXPECT_FALSE(ll::parseJson(many, &error, false, limits).has_value());
    EXPECT_NE(error.find("more than 500 items"), std::string::npos) << error;
    limits.maxItems = 5000;
    EXPECT_TRUE(ll::parseJson(many, &error, false, limits).has_value());
}

TEST(Json, DumpReplacesInvalidUtf8InsteadOfThrowing) {
    ll::Json j = {{"text", std::string("ok\xff\xc3(")}, {std::string("k\x80"), 1}};
    std::string out;
    ASSERT_NO_THROW(out = ll::dumpJson(j));
    EXPECT_TRUE(ll::isValidUtf8(out)) << out;
    EXPECT_NE(out.find("ok\xEF\xBF\xBD\xEF\xBF\xBD("), std::string::npos) << out;
    EXPECT_TRUE(ll::parseJson(out).has_value());
}

namespace {

struct Utf8Case {
    const char* name;
    std::string in, out;
};
class Utf8 : public ::testing::TestWithParam<Utf8Case> {};
const std::string kR = "\xEF\xBF\xBD";

}  // namespace

TEST_P(Utf8, InvalidBytesBecomeReplacementCharacters) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(ll::toValidUtf8(c.in), c.out);
    EXPECT_EQ(ll::isValidUtf8(c.in), c.in == c.out);
    EXPECT_TRUE(ll::isValidUtf8(ll::toValidUtf8(c.in)));
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8,
                         ::testing::Values(Utf8Case{"ascii", "MH12DE1433", "MH12DE1433"},
                                           Utf8Case{"devanagari_and_emoji", "नमस्ते 🚗", "नमस्ते 🚗"},
                                           Utf8Case{"stray_continuation", "a\x80z", "a" + kR + "z"},
                                           Utf8Case{"cut_sequence", "a\xE0\xA4", "a" + kR + kR},
                                           Utf8Case{"overlong_slash", "\xC0\xAF", kR + kR},
                                           Utf8Case{"overlong_three", "\xE0\x80\xAF", kR + kR + kR},
                                           Utf8Case{"surrogate", "\xED\xA0\x80", kR + kR + kR},
                                           Utf8Case{"past_10ffff", "\xF4\x90\x80\x80",
                                                    kR + kR + kR + kR},
                                           Utf8Case{"ff_byte", "\xFF", kR}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Utf8, CutsOnlyAtCharacterBoundaries) {
    EXPECT_EQ(ll::cutUtf8("नम", 4), "न");  // 3 bytes each
    EXPECT_EQ(ll::cutUtf8("abc", 10), "abc");
    EXPECT_EQ(ll::cutUtf8("abc", 2), "ab");
}

TEST(Log, KeepsABoundedRingAndCountsWhatItDropped) {
    ll::Log log;
    const std::size_t total = ll::Log::kMaxLines + 25;
    for (std::size_t i = 0; i < total; ++i) log.write(ll::LogLevel::Info, std::to_string(i));
    EXPECT_EQ(log.size(), total);
    EXPECT_EQ(log.firstKept(), 25u);
    auto slice = log.sliceSince(3);
    EXPECT_EQ(slice.first, 25u);
    EXPECT_EQ(slice.next, total);
    ASSERT_EQ(slice.lines.size(), ll::Log::kMaxLines);
    EXPECT_EQ(slice.lines.front().text, "25");
    EXPECT_EQ(log.linesSince(total - 1).front().text, std::to_string(total - 1));
    EXPECT_FALSE(log.contains("3"));

    // Few long lines: the byte budget binds first.
    ll::Log big;
    for (int i = 0; i < 2000; ++i) big.write(ll::LogLevel::Info, std::string(4000, 'x'));
    std::size_t bytes = 0;
    for (auto& l : big.linesSince(0)) bytes += l.text.size();
    EXPECT_LE(bytes, ll::Log::kMaxBytes);
    EXPECT_GT(big.firstKept(), 0u);
}

TEST(Log, CutsLongLinesAndReplacesInvalidUtf8) {
    ll::Log log;
    log.write(ll::LogLevel::Info, std::string(100000, 'a'));
    log.write(ll::LogLevel::Info, "body \xff\xfe end");
    auto lines = log.linesSince(0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_LT(lines[0].text.size(), ll::Log::kMaxLineBytes + 100);
    EXPECT_NE(lines[0].text.find("more bytes not kept"), std::string::npos);
    EXPECT_EQ(lines[1].text, "body " + kR + kR + " end");
}
