// Text through SDL2_ttf: fonts from the system's Debian font packages
// (Noto Sans, with DejaVu Sans for the symbols Noto lacks), the colour
// markup, word wrapping inside the element's rect, and shrinking to fit
// when the wrapped text would overflow it. Each laid-out text is one
// texture, cached until it goes unused for a while.
#pragma once

#include "platform/core/math.h"
#include "platform/render/gl/textures.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace ll {

struct TextStyle {
    float pixelSize = 28;
    bool bold = false;
    int align = 0;  // -1 left, 0 centre, 1 right
    Color color = Color::white();
};

class TextCache {
  public:
    TextCache();
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    bool hasFont() const { return fontOk_; }
    // The text laid out in at most maxW × maxH pixels, as a texture of its
    // own size; null for empty text.
    const Texture& get(const std::string& text, const TextStyle& style, int maxW, int maxH);
    // Drops textures not used in the last frames.
    void endFrame();

  private:
    struct Fonts;
    struct Entry {
        Texture tex;
        long long lastUsed = 0;
    };
    Texture layout(const std::string& text, const TextStyle& style, int maxW, int maxH);
    std::unique_ptr<Fonts> fonts_;
    bool fontOk_ = false;
    std::unordered_map<std::string, Entry> entries_;
    long long frame_ = 0;
};

// The font files found at run time: regular, bold, fallback regular, fallback bold.
std::vector<std::string> findFontFiles();

}  // namespace ll
