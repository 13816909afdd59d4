// Pictures by sprite name: "a/b" is assets/a/b.svg or assets/a/b.png, and
// "runtime/<name>" a picture stored at run time (platform/render/pictures.h).
//
// SVGs come rasterised from the build folder (done once at build time); one
// that is newer than its raster, or unknown to the build, is rasterised at
// run time with rsvg-convert into the user's cache folder. Textures hold
// premultiplied alpha and mipmaps, so scaled pictures keep clean edges.
#pragma once

#include "platform/render/gl/shown_scene.h"

#include <cstddef>
#include <string>

struct SDL_Surface;
#include <unordered_map>
#include <vector>

namespace ll {

struct Texture {
    unsigned id = 0;
    int width = 0, height = 0;  // of the picture (its first level may be smaller)
    int firstLevel = 0;         // mip levels left out: the GPU holds width >> firstLevel...
    // Where the picture lies in the texture (a text shares one with others).
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    // Tells uploads apart: GL reuses the ids of deleted textures.
    unsigned serial = 0;
    // The part of the picture the texture holds, u0..v1 spanning it; a text
    // leaves out its clear margins (keptW 0: the whole picture).
    int keptX = 0, keptY = 0, keptW = 0, keptH = 0;
    explicit operator bool() const { return id != 0; }
};

// Uploads RGBA pixels (rows top first) as a texture, premultiplying
// straight alpha unless the pixels are premultiplied already. With mipmaps,
// `skipLevels` of the largest levels are left out: a picture always drawn at
// half its size or less never samples its first level, and the one below
// holds the same pixels in a quarter of the memory.
Texture uploadTexture(const unsigned char* rgba, int width, int height, bool mipmaps,
                      bool premultiplied = false, int skipLevels = 0);
void destroyTexture(Texture& t);

// A picture decoded with its mip levels built, premultiplied, without the
// GPU: made on any thread, uploaded on the GL thread. A picture drawn small
// holds only the levels from `firstLevel` on.
struct DecodedPicture {
    int width = 0, height = 0;  // of the picture (level 0)
    int firstLevel = 0;
    // RGBA rows, top first, of each level from firstLevel down to 1×1, one
    // level after the other.
    std::vector<unsigned char> pixels;
    explicit operator bool() const { return !pixels.empty(); }
};
// A picture file or encoded bytes decoded by SDL_image after the header
// check (platform/core/picture_header.h): null, with *error saying why
// ("is too large (…)", "is not a regular file", "cannot be decoded: …"),
// when it is not read. A file is read whole first, never waiting on a FIFO.
SDL_Surface* loadPictureSurface(const std::string& file, std::string* error);
SDL_Surface* loadPictureSurface(const unsigned char* bytes, std::size_t size, std::string* error);
// Empty, with `error` set, when the file cannot be decoded or is too large.
DecodedPicture decodePictureFile(const std::string& file, std::string* error);
// As uploadTexture does with mipmaps, leaving out the `skipLevels` largest
// (never fewer than the picture leaves out itself).
Texture uploadPicture(const DecodedPicture& picture, int skipLevels = 0);
// A picture file or encoded picture bytes (PNG, JPEG) as a mipmapped texture;
// a null texture with `error` set when it cannot be decoded.
Texture loadTextureFile(const std::string& file, std::string* error);
Texture decodeTexture(const unsigned char* bytes, std::size_t size, std::string* error);

// Pictures are read on first use and kept while their scene is shown. When
// the scene changes, the pictures the new one has not drawn in its first two
// frames leave at once. Within a scene, once the textures kept pass a memory
// budget, those drawn longest ago are shelved as new ones load (never one
// drawn in this frame or the last): the texture goes and its levels stay
// packed (zstd; a sign is a few kB instead of a few hundred), so a page of
// signs opened again is uploaded from them instead of read from its file.
// Past a second budget the packed pictures drawn longest ago go too.
class SpriteCache {
  public:
    // Bytes of texture memory kept of pictures not drawn lately: the panels
    // under a page of signs; the pages themselves are shelved.
    static constexpr std::size_t kDefaultBudget = 3u << 20;
    // Bytes of packed pictures: every sign of the app many times over.
    static constexpr std::size_t kPackedBudget = 8u << 20;
    explicit SpriteCache(std::string assetDir, std::size_t budget = kDefaultBudget,
                         std::size_t packedBudget = kPackedBudget);
    ~SpriteCache();
    SpriteCache(const SpriteCache&) = delete;
    SpriteCache& operator=(const SpriteCache&) = delete;

    // Null texture (logged once) when the picture cannot be found or read.
    // Given the size it is drawn at (pixels, upright), the picture keeps only
    // the mip levels such a size samples; drawn larger later, it is read again.
    const Texture& get(const std::string& name, float drawnW = 0, float drawnH = 0);
    // Whether the picture's texture is kept with the levels such a size
    // samples; if so it counts as drawn in this frame. Reads nothing.
    bool touch(const std::string& name, float drawnW, float drawnH);
    // The PNG file that stands for a sprite, rasterising an SVG if needed.
    std::string pictureFile(const std::string& name);
    // A picture of a file sprite decoded ahead (on a thread of the start):
    // its first get() uploads it instead of reading the file. Dropped at the
    // end of the frame if that frame does not draw it.
    void adopt(const std::string& name, DecodedPicture picture);
    // Pictures read from files or bytes since the start.
    long long loads() const { return loads_; }
    // Shelved pictures uploaded again from their packed levels.
    long long restores() const { return restores_; }
    // Drops what the budget cannot keep and what the last scene drew and the
    // one shown (by its address and name) has not; called once at the end of
    // each frame.
    void endFrame(const void* scene = nullptr, const std::string& sceneName = {});
    std::size_t bytesKept() const { return bytes_; }     // of textures
    std::size_t bytesPacked() const { return packed_; }  // of packed levels

  private:
    std::string assetDir_;
    bool builtInAssets_ = false;
    struct Entry {
        Texture tex;  // null when shelved, or when the picture cannot be read
        std::size_t bytes = 0;
        long long lastUsed = 0;
        // The levels the texture was made from, packed; empty if not packed.
        std::string packed;
        int firstLevel = 0, width = 0, height = 0;  // of what is packed
    };
    std::unordered_map<std::string, Entry> textures_;
    std::unordered_map<std::string, Entry>::iterator drop(
        std::unordered_map<std::string, Entry>::iterator it);
    // Shelves (or drops, if not packed) the textures drawn longest ago, but
    // none of this frame or the last and not `keep`, until the kept ones fit
    // the budget; then drops the packed pictures drawn longest ago past theirs.
    void fitBudget(const std::string& keep);
    void setTexture(Entry& e, Texture t);
    void pack(Entry& e, const DecodedPicture& d);
    std::unordered_map<std::string, unsigned> versions_;       // of runtime pictures
    std::unordered_map<std::string, DecodedPicture> decoded_;  // adopted, not yet drawn
    long long loads_ = 0, restores_ = 0;
    long long frame_ = 0;
    ShownScene shown_;
    std::size_t budget_, packedBudget_, bytes_ = 0, packed_ = 0;
};

}  // namespace ll
