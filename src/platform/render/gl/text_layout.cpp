#include "platform/render/gl/text_layout.h"

#include "platform/core/log.h"
#include "platform/core/utf8.h"
#include "platform/ui/markup.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

namespace ll {

namespace {

constexpr const char* kNotoDir = "/usr/share/fonts/truetype/noto/";
constexpr const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";

// The Indian scripts, each drawn from its own Noto font ("Noto Sans <name>").
struct IndicScript {
    hb_script_t script;
    const char* name;
};
// The position in this table fixes the font slots: a script at index k has its regular font at 4 +
// 2k and its bold one after it. Tamil, at index 5, gets 14 and 15. The constructor adds files in
// this same order, and the name serves both to build the file name and to check fontconfig's
// answer.
constexpr IndicScript kIndicScripts[] = {
    {HB_SCRIPT_DEVANAGARI, "Devanagari"}, {HB_SCRIPT_BENGALI, "Bengali"},
    {HB_SCRIPT_GURMUKHI, "Gurmukhi"},     {HB_SCRIPT_GUJARATI, "Gujarati"},
    {HB_SCRIPT_ORIYA, "Oriya"},           {HB_SCRIPT_TAMIL, "Tamil"},
    {HB_SCRIPT_TELUGU, "Telugu"},         {HB_SCRIPT_KANNADA, "Kannada"},
    {HB_SCRIPT_MALAYALAM, "Malayalam"},
};

// Font slots: the UI font, the general fallback, then one per Indian script;
// each regular and bold.
enum : int { kUiFont = 0, kFallbackFont = 2, kFirstIndicFont = 4 };

// The format prints the path with no newline after it, so the output can be used as it is. If the
// command cannot be started the result is empty, which isFile() turns down.
std::string fcMatch(const std::string& pattern) {
    std::string cmd = "fc-match -f '%{file}' '" + pattern + "' 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

bool isFile(const std::string& path) {
    // The error code overload makes a path that cannot be examined count as no file instead of
    // throwing.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The first file that exists, else what fontconfig finds for the pattern;
// `mustContain` rejects fontconfig's answer of some unrelated family.
std::string findFont(std::initializer_list<std::string> paths, const std::string& pattern,
                     const char* mustContain = nullptr) {
    // The order of the paths is the order of preference, and fontconfig is asked only when none of
    // them exists. It tends to answer with its nearest match even for a family that is not
    // installed, hence the check on the path for the Indian scripts: Latin letters would be drawn,
    // but not the script asked for.
    for (const auto& p : paths)
        if (isFile(p)) return p;
    std::string found = fcMatch(pattern);
    if (!isFile(found)) return {};
    if (mustContain && found.find(mustContain) == std::string::npos) return {};
    return found;
}

// Decodes one UTF-8 code point; malformed bytes read as U+FFFD.
char32_t nextCodePoint(const std::string& s, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    // The leading bits of the first byte give the length; 0 marks a byte that cannot start a
    // character. Such a byte, or a sequence running past the end, moves the index by one byte
    // only, so reading goes on at the next byte and the caller's loop still ends.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the payload bits of the first byte, and each later byte adds six. For E0 A4
    // 95 the first gives 0, the second 0x24, and the third 0x24 << 6 | 0x15 = 0x915, the
    // Devanagari letter ka.
    char32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    return cp;
}

// Spaces, digits, punctuation and combining signs shared between scripts have no script of their
// own; layout() gives them that of a neighbour.
bool ownScript(hb_script_t s) {
    return s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN &&
           s != HB_SCRIPT_INVALID;
}

// Whether a character belongs to the cluster of the one before it: marks and
// vowel signs, joiners, variation selectors, and a consonant after a virama.
bool joinsPrevious(hb_unicode_funcs_t* uf, char32_t cp, char32_t prev) {
    switch (hb_unicode_general_category(uf, cp)) {
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
            return true;
        default:
            break;
    }
    if (cp == 0x200C || cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F)) return true;
    // For Devanagari ka, virama, ssa (U+0915, U+094D, U+0937) the virama joins as a mark and the
    // ssa joins because a virama comes before it in the same script. All three then share one font
    // and colour, which the shaper needs to form the conjunct.
    bool conjunct =
        prev == 0x200D || hb_unicode_combining_class(uf, prev) == HB_UNICODE_COMBINING_CLASS_VIRAMA;
    return conjunct && hb_unicode_script(uf, cp) == hb_unicode_script(uf, prev);
}

std::string scriptTag(hb_script_t s) {
    // HarfBuzz writes four characters and no terminator; the fifth byte, left at zero, ends the
    // string.
    char tag[5] = {};
    hb_tag_to_string(hb_script_to_iso15924_tag(s), tag);
    return tag;
}

Uint8 channel(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255));
}

}  // namespace

struct TextShaper::Fonts {
    bool ttfOk = false;
    std::vector<std::string> files;
    // fontsArrived() calls seen, and what the last look for arrived fonts
    // found: the scripts whose fonts came, or whether a UI or fallback font
    // came (which can change any text).
    unsigned arrivals = 0;
    std::vector<hb_script_t> arrived;
    bool anyScript = false;
    // One open font per slot, opened on the first text that needs it and set
    // to the size each use asks for: a font open at every size a text tried
    // while shrinking to fit held its own copy of the font's tables and
    // HarfBuzz's shaping plans (about 150 kB each, twenty-odd sizes).
    struct Open {
        TTF_Font* font = nullptr;
        int px = 0;
        bool tried = false;
    };
    std::map<int, Open> open;

    ~Fonts() {
        for (auto& [k, o] : open)
            if (o.font) TTF_CloseFont(o.font);
    }
    // Returns the slot's font at exactly the size asked for, or null when the slot has no file,
    // the font did not open or the size could not be set. The pointer is the same at each size, so
    // asking for another size also changes the font for whoever still holds it.
    TTF_Font* get(int index, int px) {
        if (index < 0 || index >= static_cast<int>(files.size()) || files[index].empty())
            return nullptr;
        Open& o = open[index];
        if (!o.tried) {
            // Set before opening, so a file that fails to open is not tried again for each
            // character.
            o.tried = true;
            o.font = TTF_OpenFont(files[index].c_str(), px);
            if (o.font) TTF_SetFontHinting(o.font, TTF_HINTING_LIGHT);
            o.px = px;
        }
        if (o.font && o.px != px && TTF_SetFontSize(o.font, px) == 0) o.px = px;
        return o.font && o.px == px ? o.font : nullptr;
    }
    bool provides(int index, int px, char32_t cp) {
        TTF_Font* f = get(index, px);
        return f && TTF_GlyphIsProvided32(f, cp);
    }
    // The first Indian script's font that has the character, and its script:
    // for signs the Indian scripts share (the danda) written after a word of
    // another script, whose fonts lack them.
    int indicProviding(int px, char32_t cp, bool bold, hb_script_t& script) {
        // Opens the scripts' fonts in table order until one has the character. The script is
        // written only on success, so a failed search leaves the caller's value as it was.
        for (std::size_t k = 0; k < std::size(kIndicScripts); ++k) {
            int slot = kFirstIndicFont + static_cast<int>(k) * 2 + (bold ? 1 : 0);
            if (provides(slot, px, cp)) {
                script = kIndicScripts[k].script;
                return slot;
            }
        }
        return -1;
    }
    static int indicSlot(hb_script_t s, bool bold) {
        for (std::size_t k = 0; k < std::size(kIndicScripts); ++k)
            if (kIndicScripts[k].script == s)
                return kFirstIndicFont + static_cast<int>(k) * 2 + (bold ? 1 : 0);
        return -1;
    }
};

namespace {

// The file a font slot is drawn from, empty when none is installed.
std::string fontFileOfSlot(int slot) {
    const std::string noto = kNotoDir, dejavu = kDejaVuDir;
    switch (slot) {
        case kUiFont:
            return findFont({noto + "NotoSans-Regular.ttf", dejavu + "DejaVuSans.ttf"}, "sans-serif");
        case kUiFont + 1:
            return findFont({noto + "NotoSans-Bold.ttf", dejavu + "DejaVuSans-Bold.ttf"},
                            "sans-serif:bold");
        case kFallbackFont:
            return findFont({dejavu + "DejaVuSans.ttf"}, "DejaVu Sans");
        case kFallbackFont + 1:
            return findFont({dejavu + "DejaVuSans-Bold.ttf"}, "DejaVu Sans:bold");
        default:
            break;
    }
    const auto& s = kIndicScripts[(slot - kFirstIndicFont) / 2];
    const std::string family = std::string("NotoSans") + s.name;
    std::string regular =
        findFont({noto + family + "-Regular.ttf"}, std::string("Noto Sans ") + s.name, s.name);
    if ((slot - kFirstIndicFont) % 2 == 0 || regular.empty()) return regular;
    std::string bold = findFont({noto + family + "-Bold.ttf"},
                                std::string("Noto Sans ") + s.name + ":bold", s.name);
    return bold.empty() ? regular : bold;
}

constexpr int kFontSlots = kFirstIndicFont + 2 * static_cast<int>(std::size(kIndicScripts));

std::atomic<unsigned> gFontArrivals{0};
std::atomic<bool> gFontsComing{false};

// The Indian scripts without a font, by name ("Bengali, Tamil"); empty when
// every one has its font.
std::string scriptsWithoutFont(const std::vector<std::string>& files) {
    std::string names;
    for (std::size_t k = 0; k < std::size(kIndicScripts); ++k)
        if (files[static_cast<std::size_t>(kFirstIndicFont) + 2 * k].empty())
            names += (names.empty() ? "" : ", ") + std::string(kIndicScripts[k].name);
    return names;
}

}  // namespace

void fontsComing() {
    gFontsComing = true;
}

void fontsArrived() {
    gFontsComing = false;
    ++gFontArrivals;
}

TextShaper::TextShaper(bool tellMissing) : fonts_(std::make_unique<Fonts>()) {
    fonts_->arrivals = gFontArrivals.load();
    if (!TTF_WasInit() && TTF_Init() != 0) {
        if (tellMissing) logError(std::string("Text cannot be drawn: ") + TTF_GetError());
        return;
    }
    fonts_->ttfOk = true;
    auto& files = fonts_->files;
    for (int slot = 0; slot < kFontSlots; ++slot) files.push_back(fontFileOfSlot(slot));
    if (!tellMissing) return;
    if (files[kUiFont].empty())
        logError("No font found: install fonts-noto-core or fonts-dejavu-core");
    else if (std::string missing = scriptsWithoutFont(files); !missing.empty() && !gFontsComing)
        logInfo("No font for " + missing + " text: install fonts-noto-core");
}

bool TextShaper::pickUpArrivedFonts() {
    const unsigned arrivals = gFontArrivals.load();
    if (!fonts_->ttfOk || arrivals == fonts_->arrivals) return false;
    fonts_->arrivals = arrivals;
    fonts_->arrived.clear();
    fonts_->anyScript = false;
    auto& files = fonts_->files;
    for (int slot = 0; slot < kFontSlots; ++slot) {
        // A slot still to be filled: empty, or a bold one standing in with
        // its regular file.
        const bool indic = slot >= kFirstIndicFont;
        const bool standIn = indic && slot % 2 == 1 && files[slot] == files[slot - 1];
        if (!files[slot].empty() && !standIn) continue;
        std::string found = fontFileOfSlot(slot);
        if (found.empty() || found == files[slot]) continue;
        files[slot] = found;
        if (auto it = fonts_->open.find(slot); it != fonts_->open.end()) {
            if (it->second.font) TTF_CloseFont(it->second.font);
            fonts_->open.erase(it);
        }
        if (indic)
            fonts_->arrived.push_back(kIndicScripts[(slot - kFirstIndicFont) / 2].script);
        else
            fonts_->anyScript = true;
    }
    return fonts_->anyScript || !fonts_->arrived.empty();
}

bool TextShaper::drawsWithArrivedFonts(std::string_view text) const {
    if (fonts_->anyScript) return !text.empty();
    if (fonts_->arrived.empty()) return false;
    hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
    const std::string s(text);
    for (std::size_t i = 0; i < s.size();) {
        hb_script_t script = hb_unicode_script(uf, nextCodePoint(s, i));
        if (std::find(fonts_->arrived.begin(), fonts_->arrived.end(), script) !=
            fonts_->arrived.end())
            return true;
    }
    return false;
}

TextShaper::~TextShaper() = default;

bool TextShaper::hasFont() const {
    return fonts_->ttfOk && !fonts_->files.empty() && !fonts_->files[kUiFont].empty();
}

std::string TextShaper::fontFileFor(const std::string& script, bool bold) const {
    // Takes a script tag such as "Deva". A script outside the Indian table gets the UI font's
    // file, and the result is empty when the slot has none.
    hb_script_t s = hb_script_from_string(script.c_str(), -1);
    int slot = Fonts::indicSlot(s, bold);
    if (slot < 0) slot = bold ? kUiFont + 1 : kUiFont;
    return slot < static_cast<int>(fonts_->files.size()) ? fonts_->files[slot] : std::string();
}

namespace {

// One character of the text with what it is drawn with.
struct Unit {
    char32_t cp;
    std::string bytes;
    Color color;
    hb_script_t script = HB_SCRIPT_COMMON;
    int font = kUiFont;
};

// A stretch of text measured and drawn in one go. Several pieces in a row without a space between
// them still make one word for wrapping, as when the colour changes inside it.
struct Piece {
    std::string text;
    Color color;
    int font;
    hb_script_t script;
    bool space = false;
    bool newline = false;
    int width = 0;
};

// These settings stay on the font after a piece is done, so it must be called before each piece is
// measured or drawn. Both steps go through it, which keeps the measured widths true to what is
// drawn.
void prepare(TTF_Font* f, const Piece& p) {
    TTF_SetFontScriptName(f, scriptTag(p.script).c_str());
    TTF_SetFontDirection(f, hb_script_get_horizontal_direction(p.script) == HB_DIRECTION_RTL
                                ? TTF_DIRECTION_RTL
                                : TTF_DIRECTION_LTR);
}

}  // namespace

TextLayout TextShaper::layout(const std::string& text, const TextStyle& style, int maxW, int maxH) {
    TextLayout out;
    pickUpArrivedFonts();
    if (!hasFont() || text.empty()) return out;
    hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
    const int base = style.bold ? kUiFont + 1 : kUiFont;
    const int fallback = style.bold ? kFallbackFont + 1 : kFallbackFont;

    // Characters with their colours; a cluster keeps the colour it starts in.
    std::vector<Unit> units;
    const std::size_t budget = maxTextCharacters(maxW, maxH);
    for (auto& run : parseMarkup(text, style.color)) {
        std::size_t i = 0;
        while (i < run.text.size() && units.size() < budget) {
            std::size_t start = i;
            char32_t cp = nextCodePoint(run.text, i);
            if (cp == '\r') continue;
            Unit u{cp, run.text.substr(start, i - start), run.color};
            if (!units.empty() && joinsPrevious(uf, cp, units.back().cp))
                u.color = units.back().color;
            units.push_back(std::move(u));
        }
    }
    if (units.empty()) return out;

    // Scripts: characters of no script of their own take the script before
    // them, or at the start of the text the first one after them.
    hb_script_t last = HB_SCRIPT_INVALID;
    std::size_t pending = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        hb_script_t s = hb_unicode_script(uf, units[i].cp);
        if (ownScript(s)) {
            if (last == HB_SCRIPT_INVALID)
                for (; pending < i; ++pending) units[pending].script = s;
            last = s;
            units[i].script = s;
        } else if (last != HB_SCRIPT_INVALID) {
            units[i].script = last;
        }
    }
    if (last == HB_SCRIPT_INVALID)
        for (auto& u : units) u.script = HB_SCRIPT_LATIN;

    int px = std::max(6, static_cast<int>(std::lround(style.pixelSize)));
    for (;;) {
        TTF_Font* primary = fonts_->get(base, px);
        if (!primary) return out;

        // Fonts: the script's own, else the UI font, else the fallback; a
        // character joining a cluster stays in the cluster's font.
        for (std::size_t i = 0; i < units.size(); ++i) {
            Unit& u = units[i];
            if (i > 0 && joinsPrevious(uf, u.cp, units[i - 1].cp)) {
                u.font = units[i - 1].font;
                u.script = units[i - 1].script;
                continue;
            }
            int own = Fonts::indicSlot(u.script, style.bold);
            if (own >= 0 && fonts_->provides(own, px, u.cp))
                u.font = own;
            else if (u.cp == ' ' || u.cp == '\n' || fonts_->provides(base, px, u.cp))
                u.font = base;
            else if (fonts_->provides(fallback, px, u.cp))
                u.font = fallback;
            else if (int indic = fonts_->indicProviding(px, u.cp, style.bold, u.script); indic >= 0)
                u.font = indic;
            else
                u.font = own >= 0 && fonts_->get(own, px) ? own : base;
        }

        // Runs: words and spaces, each in one font, script and colour.
        std::vector<Piece> pieces;
        for (const Unit& u : units) {
            bool space = u.cp == ' ', newline = u.cp == '\n';
            if (newline) {
                pieces.push_back({"\n", u.color, base, u.script, false, true});
                continue;
            }
            if (!pieces.empty()) {
                Piece& p = pieces.back();
                if (!p.newline && p.space == space && p.font == u.font && p.color == u.color &&
                    (space || p.script == u.script)) {
                    p.text += u.bytes;
                    continue;
                }
            }
            pieces.push_back({u.bytes, u.color, u.font, u.script, space, false});
        }
        const int widest = 2 * std::max(maxW, 1);
        for (auto& p : pieces) {
            if (p.newline) continue;
            TTF_Font* f = fonts_->get(p.font, px);
            prepare(f, p);
            TTF_SizeUTF8(f, p.text.c_str(), &p.width, nullptr);
            // A word far wider than the rect shows only its start: keep the
            // longest prefix within twice the width, found by halving.
            if (p.width > widest) {
                std::size_t lo = 0, hi = p.text.size();
                while (hi - lo > 1) {
                    std::size_t mid = std::max(lo + 1, cutUtf8(p.text, (lo + hi) / 2).size());
                    int w = 0;
                    TTF_SizeUTF8(f, p.text.substr(0, mid).c_str(), &w, nullptr);
                    (w <= widest ? lo : hi) = mid;
                }
                p.text = std::string(cutUtf8(p.text, lo));
                TTF_SizeUTF8(f, p.text.c_str(), &p.width, nullptr);
            }
        }

        // Greedy wrapping at spaces; a word wider than the line stays whole.
        std::vector<std::vector<Piece>> lines(1);
        std::vector<int> widths(1, 0);
        std::vector<Piece> word;
        int wordW = 0;
        auto trimSpaces = [&](std::size_t li) {
            while (!lines[li].empty() && lines[li].back().space) {
                widths[li] -= lines[li].back().width;
                lines[li].pop_back();
            }
        };
        auto placeWord = [&] {
            if (word.empty()) return;
            if (widths.back() > 0 && widths.back() + wordW > maxW) {
                trimSpaces(lines.size() - 1);
                lines.emplace_back();
                widths.push_back(0);
            }
            for (auto& p : word) lines.back().push_back(p);
            widths.back() += wordW;
            word.clear();
            wordW = 0;
        };
        for (auto& p : pieces) {
            if (p.newline) {
                placeWord();
                lines.emplace_back();
                widths.push_back(0);
            } else if (p.space) {
                placeWord();
                if (widths.back() > 0) {
                    lines.back().push_back(p);
                    widths.back() += p.width;
                }
            } else {
                word.push_back(p);
                wordW += p.width;
            }
        }
        placeWord();
        for (std::size_t li = 0; li < lines.size(); ++li) trimSpaces(li);

        // Line metrics hold every font the text uses, so marks above and
        // below Indian letters stay inside their line.
        int ascent = TTF_FontAscent(primary), descent = -TTF_FontDescent(primary);
        int skip = TTF_FontLineSkip(primary);
        for (const auto& p : pieces) {
            if (p.newline || p.font == base) continue;
            TTF_Font* f = fonts_->get(p.font, px);
            ascent = std::max(ascent, TTF_FontAscent(f));
            descent = std::max(descent, -TTF_FontDescent(f));
            skip = std::max(skip, TTF_FontLineSkip(f));
        }
        int lineH = std::max(skip, ascent + descent);
        int widestLine = *std::max_element(widths.begin(), widths.end());
        int height = lineH * static_cast<int>(lines.size());
        bool fits = (height <= maxH || lines.size() == 1) && widestLine <= maxW;
        if (!fits && px > kMinTextPixelSize) {
            px = std::max(kMinTextPixelSize, px * 9 / 10);
            continue;
        }
        // Lines below the rect, past one to spare, are never drawn.
        std::size_t maxLines = static_cast<std::size_t>(std::max(maxH, 1) / std::max(lineH, 1)) + 2;
        if (lines.size() > maxLines) {
            lines.resize(maxLines);
            widths.resize(maxLines);
            widestLine = *std::max_element(widths.begin(), widths.end());
            height = lineH * static_cast<int>(lines.size());
        }

        out.pixelSize = px;
        out.lineHeight = lineH;
        out.ascent = ascent;
        out.width = widestLine;
        out.height = height;
        for (std::size_t li = 0; li < lines.size(); ++li) {
            TextLine line;
            line.width = widths[li];
            int x = 0;
            for (auto& p : lines[li]) {
                ShapedRun r;
                r.text = p.text;
                r.fontFile = fonts_->files[p.font];
                r.script = scriptTag(p.script);
                r.rightToLeft = hb_script_get_horizontal_direction(p.script) == HB_DIRECTION_RTL;
                r.color = p.color;
                r.x = x;
                r.width = p.width;
                r.space = p.space;
                x += p.width;
                line.runs.push_back(std::move(r));
            }
            out.lines.push_back(std::move(line));
        }
        return out;
    }
}

TextBitmap TextShaper::draw(const TextLayout& layout, const TextStyle& style, int maxW) {
    TextBitmap bmp;
    if (layout.lines.empty() || layout.pixelSize <= 0) return bmp;
    // The bitmap is never wider than the rect, so a word kept whole beyond it is clipped by the
    // blit. At least one pixel each way keeps the surface valid for a text of no width, such as a
    // lone space.
    int w = std::max(1, std::min(layout.width, std::max(maxW, 1)));
    int h = std::max(1, layout.height);
    // On a little-endian machine this format lies in memory as R, G, B, A, the byte order the
    // bitmap is to have.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
    if (!surface) return bmp;
    SDL_FillRect(surface, nullptr, 0);

    // Fonts by file for this size.
    auto fontOf = [&](const std::string& file) -> TTF_Font* {
        // Two slots can share a file, as when a bold font is missing; the first match then serves,
        // and at the same size it draws the same letters.
        for (std::size_t i = 0; i < fonts_->files.size(); ++i)
            if (fonts_->files[i] == file) return fonts_->get(static_cast<int>(i), layout.pixelSize);
        return nullptr;
    };
    for (std::size_t li = 0; li < layout.lines.size(); ++li) {
        const TextLine& line = layout.lines[li];
        // For a line of 60 in a bitmap of 100, a negative align gives 0, a positive one 40 and
        // zero 20.
        int x0 = style.align < 0 ? 0 : style.align > 0 ? w - line.width : (w - line.width) / 2;
        int top = static_cast<int>(li) * layout.lineHeight;
        for (const auto& r : line.runs) {
            if (r.space) continue;
            TTF_Font* f = fontOf(r.fontFile);
            if (!f) continue;
            // Only the script matters here, as prepare() reads nothing else from the piece.
            Piece p{r.text, r.color, 0, hb_script_from_string(r.script.c_str(), -1)};
            prepare(f, p);
            SDL_Color c{channel(r.color.r), channel(r.color.g), channel(r.color.b), 255};
            if (SDL_Surface* g = TTF_RenderUTF8_Blended(f, r.text.c_str(), c)) {
                // SDL2_ttf draws every colour opaque: the colour's alpha (the
                // keypad's fading cursor) applies while blending. Blending onto
                // the clear surface leaves premultiplied colour.
                SDL_SetSurfaceAlphaMod(g, channel(r.color.a));
                SDL_SetSurfaceBlendMode(g, SDL_BLENDMODE_BLEND);
                // A rendered run has its baseline at its own font's ascent, so the difference
                // lines up the baselines of different fonts. With a layout ascent of 20 and a
                // font's of 16, the run starts 4 pixels lower.
                SDL_Rect dst{x0 + r.x, top + layout.ascent - TTF_FontAscent(f), g->w, g->h};
                SDL_BlitSurface(g, nullptr, surface, &dst);
                SDL_FreeSurface(g);
            }
        }
    }
    bmp.width = w;
    bmp.height = h;
    bmp.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    // Copied row by row because the surface's rows may be padded beyond w * 4 bytes, while the
    // bitmap's are packed.
    for (int y = 0; y < h; ++y)
        std::memcpy(bmp.rgba.data() + static_cast<std::size_t>(y) * w * 4,
                    static_cast<unsigned char*>(surface->pixels) +
                        static_cast<std::size_t>(y) * surface->pitch,
                    static_cast<std::size_t>(w) * 4);
    SDL_FreeSurface(surface);
    return bmp;
}

}  // namespace ll
