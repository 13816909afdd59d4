// Pictures by sprite name: "a/b" is assets/a/b.svg or assets/a/b.png, and
// "runtime/<name>" a picture stored at run time (platform/render/pictures.h).
//
// SVGs come rasterised from the build folder (done once at build time); one
// that is newer than its raster, or unknown to the build, is rasterised at
// run time with rsvg-convert into the user's cache folder. Textures hold
// premultiplied alpha and mipmaps, so scaled pictures keep clean edges.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace ll {

struct Texture {
    unsigned id = 0;
    int width = 0, height = 0;
    explicit operator bool() const { return id != 0; }
};

// Uploads RGBA pixels (rows top first) as a texture, premultiplying
// straight alpha unless the pixels are premultiplied already.
Texture uploadTexture(const unsigned char* rgba, int width, int height, bool mipmaps,
                      bool premultiplied = false);
void destroyTexture(Texture& t);
// A picture file or encoded picture bytes (PNG, JPEG) as a mipmapped texture;
// a null texture with `error` set when it cannot be decoded.
Texture loadTextureFile(const std::string& file, std::string* error);
Texture decodeTexture(const unsigned char* bytes, std::size_t size, std::string* error);

class SpriteCache {
  public:
    explicit SpriteCache(std::string assetDir);
    ~SpriteCache();
    SpriteCache(const SpriteCache&) = delete;
    SpriteCache& operator=(const SpriteCache&) = delete;

    // Null texture (logged once) when the picture cannot be found or read.
    const Texture& get(const std::string& name);
    // The PNG file that stands for a sprite, rasterising an SVG if needed.
    std::string pictureFile(const std::string& name);
    // Pictures read from files or bytes since the start.
    long long loads() const { return loads_; }

  private:
    std::string assetDir_;
    bool builtInAssets_ = false;
    std::unordered_map<std::string, Texture> textures_;
    std::unordered_map<std::string, unsigned> versions_;  // of runtime pictures
    long long loads_ = 0;
};

}  // namespace ll
