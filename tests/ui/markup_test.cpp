// The colour markup of texts: runs, case, nesting and what stays literal.
#include "platform/ui/markup.h"

#include <gtest/gtest.h>

using ll::Color;
using ll::TextRun;

namespace {

const Color kBase{1, 1, 1, 1};
const Color kRed{1, 0, 0, 1};
const Color kClear{1, 0, 0, 0};

struct MarkupCase {
    const char* name;
    const char* text;
    std::vector<TextRun> runs;
};

class Markup : public ::testing::TestWithParam<MarkupCase> {};

}  // namespace

TEST_P(Markup, SplitsIntoColouredRuns) {
    const MarkupCase& c = GetParam();
    EXPECT_EQ(ll::parseMarkup(c.text, kBase), c.runs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Markup,
    ::testing::Values(
        MarkupCase{"plain", "Learner Lane", {{"Learner Lane", kBase}}}, MarkupCase{"empty", "", {}},
        MarkupCase{"one_run", "MH12<color=#FF0000FF>|</color>", {{"MH12", kBase}, {"|", kRed}}},
        // The lookup screen's blinking cursor: the same text with a clear cursor.
        MarkupCase{
            "clear_cursor", "MH12<color=#FF000000>|</color>", {{"MH12", kBase}, {"|", kClear}}},
        MarkupCase{"upper_case_tags", "<COLOR=#FF0000FF>A</COLOR>b", {{"A", kRed}, {"b", kBase}}},
        MarkupCase{"mixed_case_tags", "<Color=#ff0000>A</cOlOr>", {{"A", kRed}}},
        MarkupCase{"short_form", "<color=#F00>A</color>", {{"A", kRed}}},
        MarkupCase{"quoted", "<color=\"#FF0000FF\">A</color>", {{"A", kRed}}},
        MarkupCase{"nested",
                   "a<color=#FF0000FF>b<color=#FF000000>c</color>d</color>e",
                   {{"a", kBase}, {"b", kRed}, {"c", kClear}, {"d", kRed}, {"e", kBase}}},
        MarkupCase{
            "unclosed_colours_the_rest", "a<color=#FF0000FF>bc", {{"a", kBase}, {"bc", kRed}}},
        MarkupCase{"stray_close_stays", "a</color>b", {{"a</color>b", kBase}}},
        MarkupCase{"bad_colour_stays", "<color=#XYZ>a</color>", {{"<color=#XYZ>a</color>", kBase}}},
        MarkupCase{"named_colour_stays", "<color=red>a</color>", {{"<color=red>a</color>", kBase}}},
        MarkupCase{"no_closing_bracket", "<color=#FF0000FF a", {{"<color=#FF0000FF a", kBase}}},
        MarkupCase{"other_tags_stay", "<b>x</b>", {{"<b>x</b>", kBase}}},
        MarkupCase{"same_colour_merges", "<color=#FFFFFFFF>a</color>b", {{"ab", kBase}}},
        MarkupCase{
            "utf8_kept", "Loading…<color=#FF0000FF>★</color>", {{"Loading…", kBase}, {"★", kRed}}}),
    [](const ::testing::TestParamInfo<MarkupCase>& p) { return std::string(p.param.name); });

TEST(Markup, StripLeavesTheShownText) {
    EXPECT_EQ(ll::stripMarkup("MH12<COLOR=#FCA311FF>|</COLOR> ok"), "MH12| ok");
    EXPECT_EQ(ll::stripMarkup("a</color>b"), "a</color>b");
}

// Tags that never close, or that close far away, stay text and cost one pass.
TEST(Markup, UnclosedAndOverlongTagsStayLiteral) {
    std::string unclosed;
    for (int i = 0; i < 20000; ++i) unclosed += "<color=#FF0000FF";
    auto runs = ll::parseMarkup(unclosed, kBase);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, unclosed);

    std::string far = "<color=#FF0000FF" + std::string(5000, 'a') + ">x";
    EXPECT_EQ(ll::parseMarkup(far, kBase), (std::vector<TextRun>{{far, kBase}}));
    // A good tag after many open ones still applies.
    auto mixed = ll::parseMarkup("<color=<color=<color=#FF0000FF>r</color>", kBase);
    EXPECT_EQ(mixed, (std::vector<TextRun>{{"<color=<color=", kBase}, {"r", kRed}}));
}
