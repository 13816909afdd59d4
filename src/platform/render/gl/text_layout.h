// Text laid out and drawn into pixels, without the GPU.
//
// A text is split into runs: each run is one script, one font and one colour,
// and is shaped as a whole by SDL2_ttf's HarfBuzz with that script set, so
// conjuncts, vowel signs and reordering come out as a reader expects. Fonts
// come from the system's Debian packages, chosen per script:
//   - Latin and common characters from the UI font (Noto Sans, else DejaVu Sans);
//   - each Indian script (Devanagari, Bengali, Gurmukhi, Gujarati, Oriya, Tamil,
//     Telugu, Kannada, Malayalam) from its Noto font in fonts-noto-core;
//   - anything the chosen font lacks from a general fallback (DejaVu Sans).
// Characters of no script of their own (digits, punctuation, joiners, marks)
// belong to the run around them. A colour change never splits a cluster: a
// vowel sign, a mark or the consonant after a virama takes the colour of the
// character it joins, so markup inside shaped text cannot break the shaping.
//
// Lines wrap at spaces inside the width given; when the wrapped text is
// still too tall or too wide, the size shrinks until it fits.
#pragma once

#include "platform/core/math.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ll {

struct TextStyle {
    float pixelSize = 28;
    bool bold = false;
    int align = 0;  // -1 left, 0 centre, 1 right
    Color color = Color::white();
};

// One stretch of a line drawn from one font in one colour, shaped as a whole.
struct ShapedRun {
    std::string text;
    std::string fontFile;
    std::string script;  // ISO 15924 tag it was shaped with: "Latn", "Deva", "Knda"…
    bool rightToLeft = false;
    Color color;
    int x = 0;      // from the left of its line
    int width = 0;  // shaped advance
    bool space = false;
};

struct TextLine {
    std::vector<ShapedRun> runs;
    int width = 0;
};

struct TextLayout {
    std::vector<TextLine> lines;
    int pixelSize = 0;  // after shrinking to fit
    int lineHeight = 0;
    int ascent = 0;  // baseline below the top of each line
    int width = 0;   // of the widest line
    int height = 0;  // of all lines
};

// Pixels of a drawn text, premultiplied RGBA, rows top first.
struct TextBitmap {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

// What could show in a rect at the smallest size a text shrinks to: about
// 2 px a character and 10 px a line, with a line and a few characters to
// spare. No text lays out more than this, however long it is; lines below
// the rect (past one to spare) and the part of a word more than twice the
// rect's width are left out as well.
inline constexpr int kMinTextPixelSize = 10;
inline std::size_t maxTextCharacters(int maxW, int maxH) {
    return static_cast<std::size_t>((maxW > 1 ? maxW : 1) / 2 + 4) *
           static_cast<std::size_t>((maxH > 1 ? maxH : 1) / kMinTextPixelSize + 2);
}

// Fonts installed while the app runs (the web player fetches the fonts of
// the other Indian scripts after its first frame): fontsComing() before the
// first shaper is made says so (fonts missing then are not reported), and
// fontsArrived() once they are in place; every shaper then looks again for
// the fonts it lacks before it lays out its next text.
void fontsComing();
void fontsArrived();

class TextShaper {
  public:
    // `tellMissing`: log what keeps texts from being drawn (fonts not found);
    // a second shaper, on one of the start's threads, leaves that to the
    // renderer's.
    explicit TextShaper(bool tellMissing = true);
    ~TextShaper();
    TextShaper(const TextShaper&) = delete;
    TextShaper& operator=(const TextShaper&) = delete;

    bool hasFont() const;
    // The text (with colour markup) laid out in at most maxW × maxH pixels.
    TextLayout layout(const std::string& text, const TextStyle& style, int maxW, int maxH);
    // The laid-out lines drawn into a bitmap as wide as the widest line (at
    // most maxW) and as tall as the lines, each line aligned as the style says.
    TextBitmap draw(const TextLayout& layout, const TextStyle& style, int maxW);

    // The font file of a script's text ("Deva"), empty when none is installed.
    std::string fontFileFor(const std::string& script, bool bold) const;

    // Looks again for the fonts it lacks when fonts arrived since it last
    // looked (layout() does it too); true when it found one.
    bool pickUpArrivedFonts();
    // Whether a text laid out before the last pick-up that found a font is
    // drawn differently now: it has a character of a script whose font came
    // (or the UI font or the fallback came).
    bool drawsWithArrivedFonts(std::string_view text) const;

  private:
    struct Fonts;
    std::unique_ptr<Fonts> fonts_;
};

}  // namespace ll
