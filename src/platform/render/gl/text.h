// Laid-out texts as textures (text_layout.h lays them out and draws them),
// each cached until it goes unused for a while. Texts of a line or a few
// share one atlas texture, so the interface draws them in one call; a text
// too large for it has a texture of its own.
#pragma once

#include "platform/render/gl/shown_scene.h"
#include "platform/render/gl/text_layout.h"
#include "platform/render/gl/textures.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace ll {

// A text laid out and drawn ahead of the frame that shows it, without the
// GPU (on a thread of the start): what TextCache::get() would make of it.
struct PreparedText {
    std::string key;
    TextBitmap bitmap;
};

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
    // Before a frame of the scene: a new scene starts with the atlas empty
    // (at its first height), so its texts do not make it grow beside the
    // last scene's.
    void beginFrame(const void* scene, const std::string& sceneName);
    // Drops textures not used in the last frames, and those the scene shown
    // (when it is a new one) has not drawn in its first two.
    void endFrame(const void* scene = nullptr, const std::string& sceneName = {});
    // Lays out and draws a text with a shaper of its own as get() would,
    // on any thread, for adopt().
    static PreparedText prepare(TextShaper& shaper, const std::string& text, const TextStyle& style,
                                int maxW, int maxH);
    // The first get() of the same text and style takes these pixels instead
    // of laying it out; dropped at the end of the frame if it does not draw it.
    void adopt(PreparedText text);
    TextShaper& shaper() { return shaper_; }
    // Texts laid out since the start.
    long long layouts() const { return layouts_; }

  private:
    struct Entry {
        Texture tex;
        long long lastUsed = 0;
        bool inAtlas = false;
    };
    // Rows of texts, filled left to right; a row is as tall as its first text.
    // The atlas starts a quarter of its full height (the software renderer
    // holds every texel of it from the start) and doubles when a row no
    // longer fits.
    static constexpr int kAtlasWidth = 1024, kAtlasFirstHeight = 256, kAtlasMaxHeight = 1024,
                         kAtlasMaxTextHeight = 256;
    struct Shelf {
        int y = 0, height = 0, x = 0;
    };
    // The cache's key of a text and style; *text is the part that can show.
    static std::string keyOf(const std::string& rawText, const TextStyle& style, int maxW, int maxH,
                             std::string* text);
    // The row a text's slot of bw × bh goes in, opened if need be; null when
    // the atlas at its full height has no room.
    Shelf* shelfFor(int bw, int bh);
    bool placeInAtlas(const unsigned char* rgba, int w, int h, Texture& out);
    unsigned newAtlasTexture(int height);
    struct CopiedRect {
        int fromX, fromY, toX, toY, w, h;
    };
    static void copyTexels(unsigned from, unsigned to, const std::vector<CopiedRect>& rects);
    // A taller atlas holding the texts of this one where they were.
    void growAtlas(int height);
    // Once texts have left it, the ones still in it moved to a smaller atlas.
    void shrinkAtlas();
    TextShaper shaper_;
    unsigned atlas_ = 0;
    int atlasHeight_ = 0;
    // Atlases outgrown this frame: texts drawn from them before it grew are
    // still to be drawn, so they go at the end of the frame.
    std::vector<unsigned> outgrown_;
    std::vector<Shelf> shelves_;
    bool atlasFull_ = false;  // a text that fits it found no room this frame
    std::unordered_map<std::string, Entry> entries_;
    std::unordered_map<std::string, TextBitmap> prepared_;  // adopted, not yet drawn
    long long frame_ = 0;
    long long layouts_ = 0;
    ShownScene shown_;
};

}  // namespace ll
