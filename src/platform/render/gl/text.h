// Laid-out texts as textures (text_layout.h lays them out and draws them),
// each cached until it goes unused for a while.
#pragma once

#include "platform/render/gl/text_layout.h"
#include "platform/render/gl/textures.h"

#include <string>
#include <unordered_map>

namespace ll {

class TextCache {
  public:
    TextCache() = default;
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    bool hasFont() const { return shaper_.hasFont(); }
    // The text laid out in at most maxW × maxH pixels, as a texture of its
    // own size; null for empty text.
    const Texture& get(const std::string& text, const TextStyle& style, int maxW, int maxH);
    // Drops textures not used in the last frames.
    void endFrame();
    TextShaper& shaper() { return shaper_; }
    // Texts laid out since the start.
    long long layouts() const { return layouts_; }

  private:
    struct Entry {
        Texture tex;
        long long lastUsed = 0;
    };
    TextShaper shaper_;
    std::unordered_map<std::string, Entry> entries_;
    long long frame_ = 0;
    long long layouts_ = 0;
};

}  // namespace ll
