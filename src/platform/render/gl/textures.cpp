#include "platform/render/gl/textures.h"

#include "platform/core/asset_dirs.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/memory.h"
#include "platform/core/picture_header.h"
#include "platform/render/pictures.h"

#include <SDL.h>
#include <SDL_image.h>
#include "platform/render/gl/gl_api.h"
#include <spawn.h>
#include <sys/wait.h>
#include <zstd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

extern char** environ;

namespace ll {

namespace fs = std::filesystem;

namespace {

// Straight alpha to premultiplied, in place. An opaque or clear pixel
// comes out as the rounding below gives it, without the arithmetic.
void premultiplyRows(unsigned char* px, int w, int h, std::size_t pitch) {
    for (int y = 0; y < h; ++y) {
        unsigned char* p = px + static_cast<std::size_t>(y) * pitch;
        for (int x = 0; x < w; ++x, p += 4) {
            unsigned a = p[3];
            if (a == 255) continue;
            for (int c = 0; c < 3; ++c) p[c] = static_cast<unsigned char>((p[c] * a + 127) / 255);
        }
    }
}

// Mip levels of a w × h picture, level 0 down to 1×1.
int levelCount(int w, int h) {
    int n = 1;
    for (; w > 1 || h > 1; ++n) {
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    return n;
}

std::size_t levelBytes(int w, int h, int level) {
    return static_cast<std::size_t>(std::max(1, w >> level)) *
           static_cast<std::size_t>(std::max(1, h >> level)) * 4;
}

// The level below one of w × h (rows `pitch` bytes apart) into `out`, box
// filtered: each texel the rounded mean of the 2×2 above it. An odd last row
// or column is left out; a side of 1 stays 1.
void halve(const unsigned char* src, int w, int h, std::size_t pitch, unsigned char* out) {
    int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    std::size_t dx = w > 1 ? 4 : 0;
    for (int y = 0; y < nh; ++y) {
        const unsigned char* r0 = src + static_cast<std::size_t>(std::min(2 * y, h - 1)) * pitch;
        const unsigned char* r1 =
            src + static_cast<std::size_t>(std::min(2 * y + 1, h - 1)) * pitch;
        unsigned char* o = out + static_cast<std::size_t>(y) * nw * 4;
        for (int x = 0; x < nw; ++x)
            for (int c = 0; c < 4; ++c) {
                std::size_t i = static_cast<std::size_t>(x) * 8 + c;
                o[x * 4 + c] =
                    static_cast<unsigned char>((r0[i] + r0[i + dx] + r1[i] + r1[i + dx] + 2) / 4);
            }
    }
}

// The mip levels (box-filtered on the CPU: the driver's own mipmap
// generation costs the software renderer a shader compile on the first
// picture, ~0.1 s of start-up) of a premultiplied picture, from level `skip`
// on: the levels above it are worked out and not kept.
DecodedPicture buildLevels(const unsigned char* level0, int w, int h, std::size_t pitch, int skip) {
    DecodedPicture d;
    d.width = w;
    d.height = h;
    int n = levelCount(w, h);
    d.firstLevel = std::clamp(skip, 0, n - 1);
    std::size_t total = 0;
    for (int k = d.firstLevel; k < n; ++k) total += levelBytes(w, h, k);
    d.pixels.resize(total);
    unsigned char* out = d.pixels.data();
    const unsigned char* src = level0;
    std::vector<unsigned char> scratch[2];  // levels above the first kept
    if (d.firstLevel == 0) {
        for (int y = 0; y < h; ++y)
            std::memcpy(out + static_cast<std::size_t>(y) * w * 4,
                        level0 + static_cast<std::size_t>(y) * pitch,
                        static_cast<std::size_t>(w) * 4);
        src = out;
        pitch = static_cast<std::size_t>(w) * 4;
        out += levelBytes(w, h, 0);
    }
    for (int k = 1; k < n; ++k) {
        unsigned char* dst = out;
        if (k < d.firstLevel) {
            scratch[k % 2].resize(levelBytes(w, h, k));
            dst = scratch[k % 2].data();
        } else {
            out += levelBytes(w, h, k);
        }
        halve(src, std::max(1, w >> (k - 1)), std::max(1, h >> (k - 1)), pitch, dst);
        src = dst;
        pitch = static_cast<std::size_t>(std::max(1, w >> k)) * 4;
    }
    return d;
}

// Tells uploads apart (see Texture::serial).
unsigned nextSerial() {
    static unsigned serials = 0;
    return ++serials;
}

unsigned newTexture() {
    unsigned id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return id;
}

}  // namespace

Texture uploadTexture(const unsigned char* rgba, int width, int height, bool mipmaps,
                      bool premultiplied, int skipLevels) {
    std::vector<unsigned char> pm(rgba, rgba + static_cast<std::size_t>(width) * height * 4);
    if (!premultiplied) premultiplyRows(pm.data(), width, height, std::size_t{4} * width);
    if (!mipmaps) {
        Texture t;
        t.width = width;
        t.height = height;
        t.id = newTexture();
        t.serial = nextSerial();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pm.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        return t;
    }
    return uploadPicture(buildLevels(pm.data(), width, height, std::size_t{4} * width, skipLevels));
}

Texture uploadPicture(const DecodedPicture& picture, int skipLevels) {
    Texture t;
    if (!picture) return t;
    t.width = picture.width;
    t.height = picture.height;
    t.id = newTexture();
    t.serial = nextSerial();
    int n = levelCount(picture.width, picture.height) - 1;  // the last level
    int skip = std::clamp(std::max(skipLevels, picture.firstLevel), 0, n);
    std::size_t at = 0;
    for (int k = picture.firstLevel; k <= n; ++k) {
        if (k >= skip)
            glTexImage2D(GL_TEXTURE_2D, k - skip, GL_RGBA8, std::max(1, picture.width >> k),
                         std::max(1, picture.height >> k), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         picture.pixels.data() + at);
        at += levelBytes(picture.width, picture.height, k);
    }
    t.firstLevel = skip;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, n - t.firstLevel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    return t;
}

void destroyTexture(Texture& t) {
    if (t.id) glDeleteTextures(1, &t.id);
    t = {};
}

SpriteCache::SpriteCache(std::string assetDir, std::size_t budget, std::size_t packedBudget)
    : assetDir_(std::move(assetDir)), budget_(budget), packedBudget_(packedBudget) {
    std::error_code ec;
    builtInAssets_ = fs::equivalent(assetDir_, builtInAssetDir(), ec);
}

SpriteCache::~SpriteCache() {
    for (auto& [name, e] : textures_) destroyTexture(e.tex);
}

namespace {
// A mipmapped RGBA texture takes a third more than its first level.
std::size_t textureBytes(const Texture& t) {
    auto w = static_cast<std::size_t>(std::max(1, t.width >> t.firstLevel)),
         h = static_cast<std::size_t>(std::max(1, t.height >> t.firstLevel));
    return w * h * 4 * 4 / 3;
}
}  // namespace

std::unordered_map<std::string, SpriteCache::Entry>::iterator SpriteCache::drop(
    std::unordered_map<std::string, Entry>::iterator it) {
    bytes_ -= it->second.bytes;
    packed_ -= it->second.packed.size();
    destroyTexture(it->second.tex);
    versions_.erase(it->first);
    giveBackFreeMemorySoon();
    return textures_.erase(it);
}

void SpriteCache::setTexture(Entry& e, Texture t) {
    bytes_ -= e.bytes;
    destroyTexture(e.tex);
    e.tex = t;
    e.bytes = t ? textureBytes(t) : 0;
    bytes_ += e.bytes;
}

void SpriteCache::pack(Entry& e, const DecodedPicture& d) {
    packed_ -= e.packed.size();
    e.packed.clear();
    if (!d) return;
    std::size_t cap = ZSTD_COMPRESSBOUND(d.pixels.size());
    std::unique_ptr<char[]> buf(new char[cap]);
    // The fastest level: a picture of flat colours still packs to a thirtieth.
    std::size_t n = ZSTD_compress(buf.get(), cap, d.pixels.data(), d.pixels.size(), -1);
    if (ZSTD_isError(n)) return;  // not packed: a shelved picture is read again
    e.packed.assign(buf.get(), n);
    e.firstLevel = d.firstLevel;
    e.width = d.width;
    e.height = d.height;
    packed_ += n;
}

namespace {
DecodedPicture unpack(const std::string& packed, int width, int height, int firstLevel) {
    DecodedPicture d;
    d.width = width;
    d.height = height;
    d.firstLevel = firstLevel;
    std::size_t size = 0;
    for (int k = firstLevel, n = levelCount(width, height); k < n; ++k)
        size += levelBytes(width, height, k);
    d.pixels.resize(size);
    std::size_t got = ZSTD_decompress(d.pixels.data(), size, packed.data(), packed.size());
    if (ZSTD_isError(got) || got != size) d.pixels.clear();
    return d;
}
}  // namespace

void SpriteCache::fitBudget(const std::string& keep) {
    while (bytes_ > budget_) {
        auto oldest = textures_.end();
        for (auto it = textures_.begin(); it != textures_.end(); ++it)
            if (it->second.bytes > 0 && it->first != keep &&
                (oldest == textures_.end() || it->second.lastUsed < oldest->second.lastUsed))
                oldest = it;
        // What this frame or the last drew stays, whatever the budget says.
        if (oldest == textures_.end() || oldest->second.lastUsed >= frame_ - 1) break;
        if (oldest->second.packed.empty()) {
            drop(oldest);
        } else {
            setTexture(oldest->second, {});  // shelved
            giveBackFreeMemorySoon();
        }
    }
    while (packed_ > packedBudget_) {
        auto oldest = textures_.end();
        for (auto it = textures_.begin(); it != textures_.end(); ++it)
            if (!it->second.tex && !it->second.packed.empty() &&
                (oldest == textures_.end() || it->second.lastUsed < oldest->second.lastUsed))
                oldest = it;
        if (oldest == textures_.end()) break;
        drop(oldest);
    }
}

void SpriteCache::endFrame(const void* scene, const std::string& sceneName) {
    ++frame_;
    decoded_.clear();  // decoded ahead for a frame that did not draw them
    shown_.frameEnded(frame_, scene, sceneName);
    // Two frames into a new scene, what it has not drawn leaves with the
    // scene that drew it, shelved or not.
    if (shown_.earlierScenesLeave(frame_))
        for (auto it = textures_.begin(); it != textures_.end();) {
            const Entry& e = it->second;
            bool held = e.tex || !e.packed.empty();
            it = held && e.lastUsed < shown_.firstFrame() ? drop(it) : std::next(it);
        }
    fitBudget({});
}

namespace {

std::string cacheFolder() {
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x)
        return std::string(x) + "/learner-lane/art";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::string(h) + "/.cache/learner-lane/art";
    return (fs::temp_directory_path() / "learner-lane-art").string();
}

bool newerOrSame(const fs::path& a, const fs::path& b) {
    std::error_code ec1, ec2;
    auto ta = fs::last_write_time(a, ec1), tb = fs::last_write_time(b, ec2);
    return !ec1 && !ec2 && ta >= tb;
}

#ifdef __EMSCRIPTEN__
// The web player ships every picture of its SVG art rasterised at build
// time; a page cannot run rsvg-convert.
bool rasterise(const std::string&, const std::string&) {
    return false;
}
#else
bool rasterise(const std::string& svg, const std::string& png) {
    std::error_code ec;
    fs::create_directories(fs::path(png).parent_path(), ec);
    std::string tmp = png + ".part";
    const char* argv[] = {"rsvg-convert", "-w", "384",       "-h",        "384",
                          "-a",           "-o", tmp.c_str(), svg.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "rsvg-convert", nullptr, nullptr, const_cast<char**>(argv), environ) !=
        0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    fs::rename(tmp, png, ec);
    return !ec;
}
#endif

// The largest mip levels a picture of w × h drawn upright at drawnW ×
// drawnH pixels never samples (none when the size is not known). Drawn at
// 1/2^k of its size or less, its level-of-detail is k or more.
int levelsToSkip(int w, int h, float drawnW, float drawnH) {
    if (drawnW <= 0 || drawnH <= 0 || w <= 0 || h <= 0) return 0;
    float rho = std::max(static_cast<float>(w) / drawnW, static_cast<float>(h) / drawnH);
    // A hair under the exact figure: rounding must never leave a sampled level out.
    return std::max(0, static_cast<int>(std::floor(std::log2(rho) - 1.0f / 64)));
}

// Takes the surface: its pixels premultiplied with the mip levels a picture
// drawn upright at drawnW × drawnH samples (all of them when the size is not
// known); empty (and *error set) for a picture larger than a screen can show.
DecodedPicture decodeSurface(SDL_Surface* loaded, float drawnW, float drawnH, std::string* error) {
    if (loaded->w > 4096 || loaded->h > 4096) {
        if (error)
            *error = "is too large to draw (" + std::to_string(loaded->w) + "×" +
                     std::to_string(loaded->h) + ")";
        SDL_FreeSurface(loaded);
        return {};
    }
    // RGBA bytes as decoded are worked on where they are.
    SDL_Surface* rgba = loaded;
    if (loaded->format->format != SDL_PIXELFORMAT_ABGR8888 || SDL_HasColorKey(loaded)) {
        rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
        SDL_FreeSurface(loaded);
        if (!rgba) return {};
    }
    if (SDL_LockSurface(rgba) != 0) {
        SDL_FreeSurface(rgba);
        return {};
    }
    auto* px = static_cast<unsigned char*>(rgba->pixels);
    auto pitch = static_cast<std::size_t>(rgba->pitch);
    premultiplyRows(px, rgba->w, rgba->h, pitch);
    DecodedPicture d =
        buildLevels(px, rgba->w, rgba->h, pitch, levelsToSkip(rgba->w, rgba->h, drawnW, drawnH));
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return d;
}

}  // namespace

SDL_Surface* loadPictureSurface(const unsigned char* bytes, std::size_t size, std::string* error) {
    if (!checkPicture(bytes, size, error)) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, static_cast<int>(size));
    SDL_Surface* loaded = rw ? IMG_Load_RW(rw, 1) : nullptr;
    if (!loaded && error) *error = std::string("cannot be decoded: ") + IMG_GetError();
    return loaded;
}

SDL_Surface* loadPictureSurface(const std::string& file, std::string* error) {
    ReadFailure why{};
    auto bytes = readFile(file, kMaxPictureFileBytes, &why);
    if (!bytes) {
        if (error) *error = describe(why, kMaxPictureFileBytes);
        return nullptr;
    }
    return loadPictureSurface(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size(),
                              error);
}

DecodedPicture decodePictureFile(const std::string& file, std::string* error) {
    SDL_Surface* loaded = loadPictureSurface(file, error);
    if (!loaded) return {};
    return decodeSurface(loaded, 0, 0, error);
}

void SpriteCache::adopt(const std::string& name, DecodedPicture picture) {
    if (picture && !textures_.count(name)) decoded_[name] = std::move(picture);
}

std::string SpriteCache::pictureFile(const std::string& name) {
    if (name.empty() || name.find("..") != std::string::npos || name.front() == '/') return {};
    std::error_code ec;
    fs::path svg = fs::path(assetDir_) / (name + ".svg");
    if (fs::is_regular_file(svg, ec)) {
        if (builtInAssets_) {
            fs::path built = fs::path(builtInArtDir()) / (name + ".png");
            if (newerOrSame(built, svg)) return built.string();
        }
        fs::path cached = fs::path(cacheFolder()) / (name + ".png");
        if (newerOrSame(cached, svg) || rasterise(svg.string(), cached.string()))
            return cached.string();
        return {};
    }
    fs::path png = fs::path(assetDir_) / (name + ".png");
    return fs::is_regular_file(png, ec) ? png.string() : std::string();
}

bool SpriteCache::touch(const std::string& name, float drawnW, float drawnH) {
    auto it = textures_.find(name);
    if (it == textures_.end()) return false;
    const Texture& t = it->second.tex;
    if (!t || levelsToSkip(t.width, t.height, drawnW, drawnH) < t.firstLevel) return false;
    if (name.rfind(kRuntimePicturePrefix, 0) == 0 &&
        versions_[name] != runtimePicture(name).version)
        return false;
    it->second.lastUsed = frame_;
    return true;
}

const Texture& SpriteCache::get(const std::string& name, float drawnW, float drawnH) {
    bool runtime = name.rfind(kRuntimePicturePrefix, 0) == 0;
    RuntimePicture pic = runtime ? runtimePicture(name) : RuntimePicture{};
    auto it = textures_.find(name);
    if (it != textures_.end()) {
        Entry& e = it->second;
        e.lastUsed = frame_;
        if (!runtime || versions_[name] == pic.version) {
            const Texture& have = e.tex;
            if (have && levelsToSkip(have.width, have.height, drawnW, drawnH) >= have.firstLevel)
                return have;
            if (!have && e.packed.empty()) return have;  // cannot be read: told once
            int skip = levelsToSkip(e.width, e.height, drawnW, drawnH);
            if (!e.packed.empty() && skip >= e.firstLevel)
                if (DecodedPicture d = unpack(e.packed, e.width, e.height, e.firstLevel)) {
                    setTexture(e, uploadPicture(d, skip));
                    ++restores_;
                    fitBudget(name);
                    return e.tex;
                }
        }
        // New bytes under the same name, or drawn larger than the levels kept allow.
        setTexture(e, {});
        pack(e, {});
    }
    Entry& e = textures_[name];
    e.lastUsed = frame_;
    versions_[name] = pic.version;
    ++loads_;
    SDL_Surface* loaded = nullptr;
    std::string file, why;
    if (runtime) {
        if (!pic.bytes) return e.tex;  // nothing stored (yet): nothing drawn
        loaded = loadPictureSurface(reinterpret_cast<const unsigned char*>(pic.bytes->data()),
                                    pic.bytes->size(), &why);
    } else if (auto ahead = decoded_.find(name); ahead != decoded_.end()) {
        // Not packed: made on the start's thread, its packing would be the
        // first frame's work.
        setTexture(
            e, uploadPicture(ahead->second, levelsToSkip(ahead->second.width, ahead->second.height,
                                                         drawnW, drawnH)));
        decoded_.erase(ahead);
        return e.tex;
    } else {
        file = pictureFile(name);
        loaded = file.empty() ? nullptr : loadPictureSurface(file, &why);
    }
    if (!loaded) {
        logError("Picture '" + name + "' cannot be drawn" + (why.empty() ? "" : ": it " + why));
        return e.tex;
    }
    std::string error;
    DecodedPicture d = decodeSurface(loaded, drawnW, drawnH, &error);
    if (!d && !error.empty()) logError("Picture '" + name + "' " + error);
    setTexture(e, uploadPicture(d));
    pack(e, d);
    // A screen of new pictures makes room as it loads: the last screen's go
    // now, not once the new one is whole, so the two never pile up.
    fitBudget(name);
    return e.tex;
}

Texture loadTextureFile(const std::string& file, std::string* error) {
    SDL_Surface* loaded = loadPictureSurface(file, error);
    if (!loaded) return {};
    return uploadPicture(decodeSurface(loaded, 0, 0, error));
}

Texture decodeTexture(const unsigned char* bytes, std::size_t size, std::string* error) {
    SDL_Surface* loaded = loadPictureSurface(bytes, size, error);
    if (!loaded) return {};
    return uploadPicture(decodeSurface(loaded, 0, 0, error));
}

}  // namespace ll
