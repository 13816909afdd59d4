#include "platform/render/gl/text.h"

#include "platform/core/log.h"
#include "platform/core/utf8.h"
#include "platform/ui/markup.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

namespace ll {

namespace {

std::string fcMatch(const char* pattern) {
    std::string cmd = std::string("fc-match -f '%{file}' '") + pattern + "' 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

std::string firstExisting(std::initializer_list<const char*> paths, const char* pattern) {
    std::error_code ec;
    for (const char* p : paths)
        if (std::filesystem::is_regular_file(p, ec)) return p;
    std::string found = fcMatch(pattern);
    return std::filesystem::is_regular_file(found, ec) ? found : std::string();
}

// Decodes one UTF-8 code point; malformed bytes read as U+FFFD.
char32_t nextCodePoint(const std::string& s, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    return cp;
}

}  // namespace

std::vector<std::string> findFontFiles() {
    return {
        firstExisting({"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
                       "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
                      "sans-serif"),
        firstExisting({"/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf",
                       "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
                      "sans-serif:bold"),
        firstExisting({"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}, "DejaVu Sans"),
        firstExisting({"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}, "DejaVu Sans:bold"),
    };
}

// Open faces by (file index, pixel size).
struct TextCache::Fonts {
    std::vector<std::string> files;
    std::map<std::pair<int, int>, TTF_Font*> open;
    ~Fonts() {
        for (auto& [k, f] : open) TTF_CloseFont(f);
    }
    TTF_Font* get(int index, int px) {
        if (files[index].empty()) return nullptr;
        auto key = std::make_pair(index, px);
        if (auto it = open.find(key); it != open.end()) return it->second;
        TTF_Font* f = TTF_OpenFont(files[index].c_str(), px);
        if (f) TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
        return open[key] = f;
    }
};

TextCache::TextCache() : fonts_(std::make_unique<Fonts>()) {
    if (!TTF_WasInit() && TTF_Init() != 0) {
        logError(std::string("Text cannot be drawn: ") + TTF_GetError());
        return;
    }
    fonts_->files = findFontFiles();
    fontOk_ = !fonts_->files[0].empty();
    if (!fontOk_) logError("No font found: install fonts-noto-core or fonts-dejavu-core");
}

TextCache::~TextCache() {
    for (auto& [k, e] : entries_) destroyTexture(e.tex);
    fonts_.reset();
}

void TextCache::endFrame() {
    ++frame_;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (frame_ - it->second.lastUsed > 180) {
            destroyTexture(it->second.tex);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

namespace {

// What could show in a rect at the smallest size the text shrinks to: about
// 2 px per character and 10 px per line, with a line and a few characters to
// spare. Nothing past it is laid out, however long the text.
constexpr int kMinPixelSize = 10;
std::size_t maxCharacters(int maxW, int maxH) {
    return static_cast<std::size_t>(std::max(maxW, 1) / 2 + 4) *
           static_cast<std::size_t>(std::max(maxH, 1) / kMinPixelSize + 2);
}

}  // namespace

const Texture& TextCache::get(const std::string& rawText, const TextStyle& style, int maxW,
                              int maxH) {
    // Markup takes bytes that do not show; eight bytes a character leave it room.
    std::string_view cut = cutUtf8(rawText, 8 * maxCharacters(maxW, maxH));
    std::string text = isValidUtf8(cut) ? std::string(cut) : toValidUtf8(cut);
    std::string key = text;
    key += '\x1f' + std::to_string(style.pixelSize) + (style.bold ? "b" : "r") +
           std::to_string(style.align) + '/' + std::to_string(maxW) + 'x' + std::to_string(maxH) +
           '#' + toHexRGBA(style.color);
    auto it = entries_.find(key);
    if (it == entries_.end())
        it = entries_.emplace(key, Entry{layout(text, style, maxW, maxH), 0}).first;
    it->second.lastUsed = frame_;
    return it->second.tex;
}

namespace {

struct Piece {
    std::string text;
    Color color;
    int font;  // index into the font files
    int width = 0;
    bool space = false;  // a breakable space
};

struct Line {
    std::vector<Piece> pieces;
    int width = 0;
};

}  // namespace

Texture TextCache::layout(const std::string& text, const TextStyle& style, int maxW, int maxH) {
    if (!fontOk_ || text.empty()) return {};
    auto runs = parseMarkup(text, style.color);
    // Only what can show is laid out.
    std::size_t budget = maxCharacters(maxW, maxH);
    for (auto it = runs.begin(); it != runs.end(); ++it) {
        std::size_t i = 0, n = 0;
        while (i < it->text.size() && n < budget) {
            nextCodePoint(it->text, i);
            ++n;
        }
        budget -= n;
        if (budget == 0) {
            it->text.resize(i);
            runs.erase(it + 1, runs.end());
            break;
        }
    }
    int base = style.bold ? 1 : 0, fallback = style.bold ? 3 : 2;
    int px = std::max(6, static_cast<int>(std::lround(style.pixelSize)));

    for (;;) {
        TTF_Font* primary = fonts_->get(base, px);
        if (!primary) return {};
        // Split into words, spaces and line breaks, each in one font and colour.
        std::vector<Piece> pieces;
        std::vector<bool> breakAfter;
        for (auto& run : runs) {
            std::size_t i = 0;
            while (i < run.text.size()) {
                std::size_t start = i;
                char32_t cp = nextCodePoint(run.text, i);
                std::string ch = run.text.substr(start, i - start);
                if (cp == '\n') {
                    pieces.push_back({"\n", run.color, base});
                    continue;
                }
                bool space = cp == ' ';
                int font = base;
                if (!space && !TTF_GlyphIsProvided32(primary, cp)) {
                    TTF_Font* fb = fonts_->get(fallback, px);
                    if (fb && TTF_GlyphIsProvided32(fb, cp)) font = fallback;
                }
                if (!pieces.empty() && pieces.back().font == font &&
                    pieces.back().color == run.color && pieces.back().space == space &&
                    pieces.back().text != "\n")
                    pieces.back().text += ch;
                else
                    pieces.push_back({ch, run.color, font, 0, space});
            }
        }
        for (auto& p : pieces) {
            if (p.text == "\n") continue;
            TTF_Font* f = fonts_->get(p.font, px);
            TTF_SizeUTF8(f, p.text.c_str(), &p.width, nullptr);
            // A word far wider than the rect shows only its start: keep what
            // fits with a margin (the longest prefix, found by halving).
            if (p.width > 2 * std::max(maxW, 1)) {
                std::size_t lo = 0, hi = p.text.size();
                while (hi - lo > 1) {
                    std::size_t mid = cutUtf8(p.text, (lo + hi) / 2).size();
                    if (mid <= lo) mid = lo + 1;
                    int w = 0;
                    TTF_SizeUTF8(f, p.text.substr(0, mid).c_str(), &w, nullptr);
                    (w <= 2 * std::max(maxW, 1) ? lo : hi) = mid;
                }
                p.text = std::string(cutUtf8(p.text, lo));
                TTF_SizeUTF8(f, p.text.c_str(), &p.width, nullptr);
            }
        }

        // Greedy wrapping at spaces; a word wider than the line stays whole.
        std::vector<Line> lines(1);
        std::vector<Piece> word;
        int wordW = 0;
        auto placeWord = [&] {
            if (word.empty()) return;
            Line& l = lines.back();
            if (l.width > 0 && l.width + wordW > maxW) {
                while (!l.pieces.empty() && l.pieces.back().space) {
                    l.width -= l.pieces.back().width;
                    l.pieces.pop_back();
                }
                lines.emplace_back();
            }
            for (auto& p : word) lines.back().pieces.push_back(p);
            lines.back().width += wordW;
            word.clear();
            wordW = 0;
        };
        for (auto& p : pieces) {
            if (p.text == "\n") {
                placeWord();
                lines.emplace_back();
            } else if (p.space) {
                placeWord();
                if (lines.back().width > 0) {
                    lines.back().pieces.push_back(p);
                    lines.back().width += p.width;
                }
            } else {
                word.push_back(p);
                wordW += p.width;
            }
        }
        placeWord();
        // Lines below the rect (one to spare) are never drawn.
        int lineH = TTF_FontLineSkip(primary);
        std::size_t maxLines = static_cast<std::size_t>(std::max(maxH, 1) / std::max(lineH, 1)) + 2;
        for (auto& l : lines)
            while (!l.pieces.empty() && l.pieces.back().space) {
                l.width -= l.pieces.back().width;
                l.pieces.pop_back();
            }

        int widest = 0;
        for (auto& l : lines) widest = std::max(widest, l.width);
        int height = lineH * static_cast<int>(lines.size());
        bool fits = (height <= maxH || lines.size() == 1) && widest <= maxW;
        if (!fits && px > kMinPixelSize) {
            px = std::max(kMinPixelSize, px * 9 / 10);
            continue;
        }
        if (lines.size() > maxLines) lines.resize(maxLines);
        height = lineH * static_cast<int>(lines.size());

        int w = std::max(1, std::min(widest, std::max(maxW, 1))), h = std::max(1, height);
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
        if (!surface) return {};
        SDL_FillRect(surface, nullptr, 0);
        int ascent = TTF_FontAscent(primary);
        for (std::size_t li = 0; li < lines.size(); ++li) {
            const Line& l = lines[li];
            int x = style.align < 0 ? 0 : style.align > 0 ? w - l.width : (w - l.width) / 2;
            for (auto& p : l.pieces) {
                TTF_Font* f = fonts_->get(p.font, px);
                if (!p.space) {
                    SDL_Color c{
                        static_cast<Uint8>(std::lround(std::clamp(p.color.r, 0.f, 1.f) * 255)),
                        static_cast<Uint8>(std::lround(std::clamp(p.color.g, 0.f, 1.f) * 255)),
                        static_cast<Uint8>(std::lround(std::clamp(p.color.b, 0.f, 1.f) * 255)),
                        static_cast<Uint8>(std::lround(std::clamp(p.color.a, 0.f, 1.f) * 255))};
                    if (SDL_Surface* g = TTF_RenderUTF8_Blended(f, p.text.c_str(), c)) {
                        // Blending onto the clear surface leaves premultiplied colour.
                        SDL_SetSurfaceBlendMode(g, SDL_BLENDMODE_BLEND);
                        SDL_Rect dst{x, static_cast<int>(li) * lineH + ascent - TTF_FontAscent(f),
                                     g->w, g->h};
                        SDL_BlitSurface(g, nullptr, surface, &dst);
                        SDL_FreeSurface(g);
                    }
                }
                x += p.width;
            }
        }
        std::vector<unsigned char> rows(static_cast<std::size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y)
            std::memcpy(rows.data() + static_cast<std::size_t>(y) * w * 4,
                        static_cast<unsigned char*>(surface->pixels) +
                            static_cast<std::size_t>(y) * surface->pitch,
                        static_cast<std::size_t>(w) * 4);
        SDL_FreeSurface(surface);
        return uploadTexture(rows.data(), w, h, false, true);
    }
}

}  // namespace ll
