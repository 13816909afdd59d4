// Text in every Indian script: each word comes out in its script's Noto font
// and is drawn as HarfBuzz shapes it. The reference is made here, apart from
// the renderer: HarfBuzz shapes the word and FreeType draws its glyphs where
// HarfBuzz puts them; the same word drawn letter by letter (no shaping) must
// look clearly different, so the comparison can tell the two apart.
#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/render/gl/text_layout.h"
#include "render/render_app.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using lltest::Frame;
using lltest::hex;
using lltest::RenderApp;

namespace {

// Ink of a drawn text: 1 where the coverage is at least half.
struct Mask {
    int w = 0, h = 0;
    std::vector<unsigned char> on;
    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < w && y < h && on[static_cast<std::size_t>(y) * w + x];
    }
    // The ink's bounding box, cropped out.
    Mask cropped() const {
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (at(x, y)) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        Mask m;
        if (x1 < 0) return m;
        m.w = x1 - x0 + 1, m.h = y1 - y0 + 1;
        m.on.resize(static_cast<std::size_t>(m.w) * m.h);
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < m.w; ++x)
                m.on[static_cast<std::size_t>(y) * m.w + x] = at(x + x0, y + y0);
        return m;
    }
};

// Overlap of two inks (intersection over union), the best over small shifts
// that absorb rounding of the pen position.
float overlap(const Mask& a0, const Mask& b0) {
    Mask a = a0.cropped(), b = b0.cropped();
    float best = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            int both = 0, either = 0;
            for (int y = std::min(0, dy); y < std::max(a.h, b.h + dy); ++y)
                for (int x = std::min(0, dx); x < std::max(a.w, b.w + dx); ++x) {
                    bool p = a.at(x, y), q = b.at(x - dx, y - dy);
                    both += p && q;
                    either += p || q;
                }
            if (either) best = std::max(best, static_cast<float>(both) / either);
        }
    return best;
}

struct Reference {
    unsigned glyphs = 0;
    int advance = 0;  // pixels
    Mask ink;
};

// The word in `fontFile` at `px` pixels: shaped by HarfBuzz with its script
// (or, with `shaped` false, one nominal glyph per character at its own
// advance), each glyph drawn by FreeType at its place.
Reference reference(const std::string& fontFile, int px, const std::string& text,
                    const std::string& script, bool shaped) {
    Reference ref;
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib) || FT_New_Face(lib, fontFile.c_str(), 0, &face)) {
        ADD_FAILURE() << "FreeType cannot open " << fontFile;
        if (lib) FT_Done_FreeType(lib);
        return ref;
    }
    FT_Set_Char_Size(face, 0, px * 64, 72, 72);
    const FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT;

    struct Placed {
        unsigned glyph;
        long x, y;  // 26.6
    };
    std::vector<Placed> placed;
    long pen = 0;
    if (shaped) {
        hb_font_t* font = hb_ft_font_create_referenced(face);
        hb_ft_font_set_load_flags(font, flags);
        hb_buffer_t* buf = hb_buffer_create();
        hb_buffer_add_utf8(buf, text.c_str(), -1, 0, -1);
        hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
        hb_buffer_set_script(buf, hb_script_from_string(script.c_str(), -1));
        hb_shape(font, buf, nullptr, 0);
        unsigned n = 0;
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
        hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
        for (unsigned i = 0; i < n; ++i) {
            placed.push_back({info[i].codepoint, pen + pos[i].x_offset, pos[i].y_offset});
            pen += pos[i].x_advance;
        }
        ref.glyphs = n;
        hb_buffer_destroy(buf);
        hb_font_destroy(font);
    } else {
        hb_buffer_t* buf = hb_buffer_create();
        hb_buffer_add_utf8(buf, text.c_str(), -1, 0, -1);
        unsigned n = 0;
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
        for (unsigned i = 0; i < n; ++i) {
            unsigned g = FT_Get_Char_Index(face, info[i].codepoint);
            placed.push_back({g, pen, 0});
            if (!FT_Load_Glyph(face, g, flags)) pen += face->glyph->advance.x;
        }
        ref.glyphs = n;
        hb_buffer_destroy(buf);
    }
    ref.advance = static_cast<int>(std::lround(pen / 64.0));

    // Baseline at twice the size down, room on every side.
    Mask& m = ref.ink;
    m.w = ref.advance + 4 * px, m.h = 4 * px;
    m.on.assign(static_cast<std::size_t>(m.w) * m.h, 0);
    const int ox = 2 * px, baseline = 2 * px;
    for (const Placed& p : placed) {
        if (FT_Load_Glyph(face, p.glyph, flags) ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
            continue;
        const FT_Bitmap& bm = face->glyph->bitmap;
        int left = ox + static_cast<int>(std::lround(p.x / 64.0)) + face->glyph->bitmap_left;
        int top = baseline - static_cast<int>(std::lround(p.y / 64.0)) - face->glyph->bitmap_top;
        for (unsigned y = 0; y < bm.rows; ++y)
            for (unsigned x = 0; x < bm.width; ++x) {
                int tx = left + static_cast<int>(x), ty = top + static_cast<int>(y);
                if (tx < 0 || ty < 0 || tx >= m.w || ty >= m.h) continue;
                if (bm.buffer[y * bm.pitch + x] >= 128)
                    m.on[static_cast<std::size_t>(ty) * m.w + tx] = 1;
            }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return ref;
}

Mask inkOf(const ll::TextBitmap& bmp) {
    Mask m;
    m.w = bmp.width, m.h = bmp.height;
    m.on.resize(static_cast<std::size_t>(m.w) * m.h);
    for (std::size_t i = 0; i < m.on.size(); ++i) m.on[i] = bmp.rgba[i * 4 + 3] >= 128;
    return m;
}

struct ScriptCase {
    const char* script;  // ISO 15924
    const char* font;    // part of the Noto font's file name
    const char* word;
};

std::ostream& operator<<(std::ostream& os, const ScriptCase& c) {
    return os << c.script;
}

class ShapedWord : public ::testing::TestWithParam<ScriptCase> {};

}  // namespace

TEST_P(ShapedWord, ComesFromItsScriptsFontAsHarfBuzzShapesIt) {
    const ScriptCase& c = GetParam();
    ll::TextShaper shaper;
    ASSERT_TRUE(shaper.hasFont());
    for (bool bold : {false, true}) {
        SCOPED_TRACE(bold ? "bold" : "regular");
        ll::TextStyle style;
        style.pixelSize = 48;
        style.bold = bold;
        ll::TextLayout l = shaper.layout(c.word, style, 4000, 400);
        ASSERT_EQ(l.lines.size(), 1u);
        ASSERT_EQ(l.lines[0].runs.size(), 1u) << "the word is split";
        const ll::ShapedRun& run = l.lines[0].runs[0];
        EXPECT_EQ(run.script, c.script);
        EXPECT_NE(
            run.fontFile.find(std::string("NotoSans") + c.font + (bold ? "-Bold" : "-Regular")),
            std::string::npos)
            << run.fontFile;

        Reference shaped = reference(run.fontFile, l.pixelSize, c.word, c.script, true);
        Reference plain = reference(run.fontFile, l.pixelSize, c.word, c.script, false);
        // The word is one that shaping changes: the letter-by-letter
        // drawing differs from HarfBuzz's.
        ASSERT_LT(overlap(shaped.ink, plain.ink), 0.7f) << "the case cannot tell shaping apart";

        EXPECT_NEAR(run.width, shaped.advance, 2) << "HarfBuzz's advance of the shaped glyphs";
        Mask drawn = inkOf(shaper.draw(l, style, 4000));
        float withShaped = overlap(drawn, shaped.ink), withPlain = overlap(drawn, plain.ink);
        // Glyph edges rounded to other pixels keep the overlap of the same
        // shaping above 0.85; letter by letter it stays below 0.65.
        EXPECT_GT(withShaped, 0.8f)
            << "drawn unlike HarfBuzz's shaping (" << shaped.glyphs << " glyphs)";
        EXPECT_GT(withShaped, withPlain + 0.2f);
    }
}

// A conjunct or a reordered vowel sign in every Indian script.
INSTANTIATE_TEST_SUITE_P(
    IndianScripts, ShapedWord,
    ::testing::Values(ScriptCase{"Deva", "Devanagari", "क्षेत्र"},  // the conjunct क्ष, र below त
                      ScriptCase{"Deva", "Devanagari", "स्थिति"},  // ि drawn before स्थ
                      ScriptCase{"Beng", "Bengali", "রাস্তা"},
                      ScriptCase{"Guru", "Gurmukhi", "ਪ੍ਰਦੇਸ਼"},
                      ScriptCase{"Gujr", "Gujarati", "ક્ષેત્ર"}, ScriptCase{"Orya", "Oriya", "ରାସ୍ତା"},
                      ScriptCase{"Taml", "Tamil", "போக்குவரத்து"},
                      ScriptCase{"Telu", "Telugu", "ప్రయాణం"}, ScriptCase{"Knda", "Kannada", "ಕನ್ನಡ"},
                      ScriptCase{"Mlym", "Malayalam", "ക്ഷേത്രം"}),
    [](const auto& param) {
        return std::string(param.param.script) + std::to_string(param.index);
    });

TEST(TextRuns, MixedScriptsSplitIntoRunsOfTheirOwnFonts) {
    ll::TextShaper shaper;
    ll::TextStyle style;
    ll::TextLayout l = shaper.layout("Stop रुकें, ಕನ್ನಡ 20/20", style, 4000, 400);
    ASSERT_EQ(l.lines.size(), 1u);
    std::vector<std::pair<std::string, std::string>> words;  // text, script
    for (auto& r : l.lines[0].runs)
        if (!r.space) words.push_back({r.text, r.script});
    // The comma and the digits belong to the runs they stand in.
    std::vector<std::pair<std::string, std::string>> expected = {
        {"Stop", "Latn"}, {"रुकें,", "Deva"}, {"ಕನ್ನಡ", "Knda"}, {"20/20", "Knda"}};
    EXPECT_EQ(words, expected);
    EXPECT_EQ(l.lines[0].runs[0].fontFile, shaper.fontFileFor("Latn", false));
    EXPECT_EQ(l.lines[0].runs[2].fontFile, shaper.fontFileFor("Deva", false));
}

TEST(TextRuns, ADandaAfterALatinWordComesFromAnIndianFont) {
    // The danda belongs to no one script; the Latin fonts lack it.
    ll::TextShaper shaper;
    ll::TextStyle style;
    for (bool bold : {false, true}) {
        style.bold = bold;
        ll::TextLayout l = shaper.layout("इनाम: 10 coins। आगे", style, 4000, 400);
        ASSERT_EQ(l.lines.size(), 1u);
        std::vector<std::pair<std::string, std::string>> words;
        for (auto& r : l.lines[0].runs)
            if (!r.space) words.push_back({r.text, r.script});
        std::vector<std::pair<std::string, std::string>> expected = {
            {"इनाम:", "Deva"}, {"10", "Deva"}, {"coins", "Latn"}, {"।", "Deva"}, {"आगे", "Deva"}};
        EXPECT_EQ(words, expected);
        const ll::ShapedRun& danda = l.lines[0].runs[l.lines[0].runs.size() - 3];
        EXPECT_EQ(danda.fontFile, shaper.fontFileFor("Deva", bold));
    }
}

TEST(TextRuns, ColourMarkupNeverSplitsACluster) {
    ll::TextShaper shaper;
    ll::TextStyle style;
    const ll::Color red{1, 0, 0, 1}, white = ll::Color::white();
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, ll::Color>> runs;
    } cases[] = {
        // A colour change between a consonant and its vowel sign, or after a
        // virama, waits for the cluster to end.
        {"<color=#FF0000FF>क</color>ि", {{"कि", red}}},
        {"<color=#FF0000FF>क्</color>षेत्र", {{"क्षे", red}, {"त्र", white}}},
        // Between clusters the colours change where the markup says.
        {"<color=#FF0000FF>क्षे</color>त्र", {{"क्षे", red}, {"त्र", white}}},
        // The keypad's cursor beside typed text, and beside a Hindi label.
        {"MH12<COLOR=#FF0000FF>_</COLOR>", {{"MH12", white}, {"_", red}}},
        {"संख्या:MH12<color=#FF0000FF>_</color>", {{"संख्या:", white}, {"MH12", white}, {"_", red}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ll::TextLayout l = shaper.layout(c.text, style, 4000, 400);
        ASSERT_EQ(l.lines.size(), 1u);
        std::vector<std::pair<std::string, ll::Color>> runs;
        for (auto& r : l.lines[0].runs) runs.push_back({r.text, r.color});
        EXPECT_EQ(runs, c.runs);
    }
}

TEST(TextRuns, TheCursorKeepsBlinkingBesideShapedText) {
    // The cursor's colour is its own: drawn at alpha 0 it leaves the text alone.
    ll::TextShaper shaper;
    ll::TextStyle style;
    style.pixelSize = 40;
    auto draw = [&](const char* text) {
        return shaper.draw(shaper.layout(text, style, 4000, 400), style, 4000);
    };
    ll::TextBitmap shown = draw("वाहन MH12<color=#000000FF>_</color>");
    ll::TextBitmap hidden = draw("वाहन MH12<color=#00000000>_</color>");
    ASSERT_EQ(shown.width, hidden.width);
    ASSERT_EQ(shown.height, hidden.height);
    // Ink of the cursor: pixels drawn in one and not the other, all at the right end.
    int differing = 0, leftmost = shown.width;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            std::size_t i = (static_cast<std::size_t>(y) * shown.width + x) * 4 + 3;
            if (shown.rgba[i] != hidden.rgba[i]) {
                ++differing;
                leftmost = std::min(leftmost, x);
            }
        }
    EXPECT_GT(differing, 20);
    EXPECT_GT(leftmost, shown.width * 2 / 3);
}

namespace {

const char* kLongHindiQuestion =
    "पैदल पार पथ पर कोई व्यक्ति सड़क पार करने के लिए प्रतीक्षा कर रहा हो, तो चालक को "
    "क्या करना चाहिए, जबकि सामने की बत्ती हरी हो और पीछे से वाहन हॉर्न बजा रहे हों?";

}  // namespace

TEST(TextWrap, ALongHindiQuestionWrapsAtSpacesInsideItsBox) {
    ll::TextShaper shaper;
    ll::TextStyle style;
    style.pixelSize = 34;
    style.bold = true;
    ll::TextLayout l = shaper.layout(kLongHindiQuestion, style, 1160, 170);
    ASSERT_GE(l.lines.size(), 2u);
    EXPECT_EQ(l.pixelSize, 34) << "it fits without shrinking";
    EXPECT_LE(l.width, 1160);
    EXPECT_LE(l.height, 170);
    std::string joined;
    for (auto& line : l.lines) {
        EXPECT_LE(line.width, 1160);
        ASSERT_FALSE(line.runs.empty());
        EXPECT_FALSE(line.runs.front().space);
        EXPECT_FALSE(line.runs.back().space);
        for (auto& r : line.runs) {
            if (!r.space) {
                EXPECT_EQ(r.script, "Deva") << r.text;
            }
            joined += r.text;
        }
        joined += ' ';
    }
    joined.pop_back();
    EXPECT_EQ(joined, kLongHindiQuestion) << "a word was lost or broken";

    // In a smaller box the text shrinks until it fits.
    ll::TextLayout small = shaper.layout(kLongHindiQuestion, style, 600, 120);
    EXPECT_LT(small.pixelSize, 34);
    EXPECT_LE(small.height, 120);
    EXPECT_LE(small.width, 600);
}

TEST(TextWrap, ALongHindiQuestionOnTheQuizScreenStaysInsideItsBox) {
    REQUIRE_DISPLAY();
    RenderApp app;
    app.goHome();
    app.click("LLTest");
    app.step(3);
    ASSERT_EQ(app.scene(), "DriveTest");
    app.cmd({{"cmd", "step"}, {"frames", 1}});
    auto* q = app.engine().scenes().findPath("Canvas/questionPnl/QuestionText");
    ASSERT_NE(q, nullptr);
    // The longest question of the Hindi bank.
    auto bank =
        ll::parseJson(*ll::readFile(std::string(LL_SOURCE_DIR) + "/assets/quiz/bank.hi.json"));
    ASSERT_TRUE(bank);
    std::string longest;
    for (const auto& e : (*bank)["data"])
        if (e["Question"].get<std::string>().size() > longest.size()) longest = e["Question"];
    ASSERT_GT(longest.size(), 200u);
    q->getComponent<ll::Text>()->text = longest;
    app.step(2);
    Frame f = app.shot("text-long-hindi-question");

    ll::Rect box = app.pixelsOf("QuestionText");
    const ll::Color white = ll::Color::white();
    EXPECT_GT(f.share(box, white, 0.15f), 0.04f) << "the question is not written";
    // Nothing of it outside its box: the bands above and below it, across its width.
    ll::Rect above{box.x, box.y - 14, box.w, 12}, below{box.x, box.y + box.h + 2, box.w, 12};
    EXPECT_EQ(f.share(above, white, 0.15f), 0.0f);
    EXPECT_EQ(f.share(below, white, 0.15f), 0.0f);
    // Two lines: ink in the top half of the box and in the bottom half.
    ll::Rect top{box.x, box.y, box.w, box.h / 2},
        bottom{box.x, box.y + box.h / 2, box.w, box.h / 2};
    EXPECT_GT(f.share(top, white, 0.15f), 0.03f);
    EXPECT_GT(f.share(bottom, white, 0.15f), 0.03f);
}
