#include "platform/render/gl/textures.h"

#include "platform/core/asset_dirs.h"
#include "platform/core/log.h"
#include "platform/core/memory.h"
#include "platform/render/pictures.h"

#include <SDL.h>
#include <SDL_image.h>
#include <epoxy/gl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace ll {

namespace fs = std::filesystem;

namespace {

void premultiply(std::vector<unsigned char>& px) {
    for (std::size_t i = 0; i < px.size(); i += 4) {
        unsigned a = px[i + 3];
        for (int c = 0; c < 3; ++c)
            px[i + c] = static_cast<unsigned char>((px[i + c] * a + 127) / 255);
    }
}

// The mip levels below a premultiplied picture, box-filtered on the CPU (the
// driver's own mipmap generation costs the software renderer a shader
// compile on the first picture, ~0.1 s of start-up): level 0 first, down to 1×1.
std::vector<std::vector<unsigned char>> mipLevels(std::vector<unsigned char> level0, int width,
                                                  int height) {
    std::vector<std::vector<unsigned char>> levels;
    levels.push_back(std::move(level0));
    int w = width, h = height;
    while (w > 1 || h > 1) {
        const std::vector<unsigned char>& level = levels.back();
        int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        std::vector<unsigned char> next(static_cast<std::size_t>(nw) * nh * 4, 0);
        for (int y = 0; y < nh; ++y)
            for (int x = 0; x < nw; ++x)
                for (int c = 0; c < 4; ++c) {
                    int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
                    int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
                    auto at = [&](int xx, int yy) {
                        return level[(static_cast<std::size_t>(yy) * w + xx) * 4 + c];
                    };
                    next[(static_cast<std::size_t>(y) * nw + x) * 4 + c] =
                        static_cast<unsigned char>(
                            (at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
                }
        levels.push_back(std::move(next));
        w = nw;
        h = nh;
    }
    return levels;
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
    if (!premultiplied) premultiply(pm);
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
    DecodedPicture d;
    d.width = width;
    d.height = height;
    d.levels = mipLevels(std::move(pm), width, height);
    return uploadPicture(d, skipLevels);
}

Texture uploadPicture(const DecodedPicture& picture, int skipLevels) {
    Texture t;
    if (!picture) return t;
    t.width = picture.width;
    t.height = picture.height;
    t.id = newTexture();
    t.serial = nextSerial();
    int n = static_cast<int>(picture.levels.size()) - 1;
    int skip = std::max(0, skipLevels);
    int w = picture.width, h = picture.height;
    for (int i = 0; i <= n; ++i) {
        if (i >= skip)
            glTexImage2D(GL_TEXTURE_2D, i - skip, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         picture.levels[static_cast<std::size_t>(i)].data());
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    t.firstLevel = std::min(skip, n);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, n - t.firstLevel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    return t;
}

void destroyTexture(Texture& t) {
    if (t.id) glDeleteTextures(1, &t.id);
    t = {};
}

SpriteCache::SpriteCache(std::string assetDir, std::size_t budget)
    : assetDir_(std::move(assetDir)), budget_(budget) {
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
    destroyTexture(it->second.tex);
    versions_.erase(it->first);
    giveBackFreeMemorySoon();
    return textures_.erase(it);
}

void SpriteCache::fitBudget(const std::string& keep) {
    while (bytes_ > budget_) {
        auto oldest = textures_.end();
        for (auto it = textures_.begin(); it != textures_.end(); ++it)
            if (it->second.bytes > 0 && it->first != keep &&
                (oldest == textures_.end() || it->second.lastUsed < oldest->second.lastUsed))
                oldest = it;
        // What this frame or the last drew stays, whatever the budget says.
        if (oldest == textures_.end() || oldest->second.lastUsed >= frame_ - 1) break;
        drop(oldest);
    }
}

void SpriteCache::endFrame(const void* scene, const std::string& sceneName) {
    ++frame_;
    decoded_.clear();  // decoded ahead for a frame that did not draw them
    if (scene != scene_ || sceneName != sceneName_) {
        scene_ = scene;
        sceneName_ = sceneName;
        sceneFrame_ = frame_;
    }
    // Two frames into a new scene, what it has not drawn leaves with the
    // scene that drew it.
    if (frame_ == sceneFrame_ + 2)
        for (auto it = textures_.begin(); it != textures_.end();)
            it = it->second.tex && it->second.lastUsed < sceneFrame_ ? drop(it) : std::next(it);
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

// The largest mip levels a picture of w × h drawn upright at drawnW ×
// drawnH pixels never samples (none when the size is not known). Drawn at
// 1/2^k of its size or less, its level-of-detail is k or more.
int levelsToSkip(int w, int h, float drawnW, float drawnH) {
    if (drawnW <= 0 || drawnH <= 0 || w <= 0 || h <= 0) return 0;
    float rho = std::max(static_cast<float>(w) / drawnW, static_cast<float>(h) / drawnH);
    // A hair under the exact figure: rounding must never leave a sampled level out.
    return std::max(0, static_cast<int>(std::floor(std::log2(rho) - 1.0f / 64)));
}

// Takes the surface: its pixels as RGBA rows, top first, in *rows; false
// (and *error set) for a picture larger than a screen can show.
bool surfaceRows(SDL_Surface* loaded, std::vector<unsigned char>* rows, int* w, int* h,
                 std::string* error) {
    if (loaded->w > 4096 || loaded->h > 4096) {
        if (error)
            *error = "is too large to draw (" + std::to_string(loaded->w) + "×" +
                     std::to_string(loaded->h) + ")";
        SDL_FreeSurface(loaded);
        return false;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return false;
    rows->resize(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(
            rows->data() + static_cast<std::size_t>(y) * rgba->w * 4,
            static_cast<unsigned char*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch,
            static_cast<std::size_t>(rgba->w) * 4);
    *w = rgba->w;
    *h = rgba->h;
    SDL_FreeSurface(rgba);
    return true;
}

// Takes the surface; a picture larger than a screen can show is refused.
Texture fromSurface(SDL_Surface* loaded, std::string* error, float drawnW = 0, float drawnH = 0) {
    std::vector<unsigned char> rows;
    int w = 0, h = 0;
    if (!surfaceRows(loaded, &rows, &w, &h, error)) return {};
    return uploadTexture(rows.data(), w, h, true, false, levelsToSkip(w, h, drawnW, drawnH));
}

}  // namespace

DecodedPicture decodePictureFile(const std::string& file, std::string* error) {
    DecodedPicture d;
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) {
        if (error) *error = IMG_GetError();
        return d;
    }
    std::vector<unsigned char> rows;
    if (!surfaceRows(loaded, &rows, &d.width, &d.height, error)) return d;
    premultiply(rows);
    d.levels = mipLevels(std::move(rows), d.width, d.height);
    return d;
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

const Texture& SpriteCache::get(const std::string& name, float drawnW, float drawnH) {
    bool runtime = name.rfind(kRuntimePicturePrefix, 0) == 0;
    RuntimePicture pic = runtime ? runtimePicture(name) : RuntimePicture{};
    auto it = textures_.find(name);
    if (it != textures_.end()) {
        it->second.lastUsed = frame_;
        const Texture& have = it->second.tex;
        bool fresh = !runtime || versions_[name] == pic.version;
        bool enough =
            !have || levelsToSkip(have.width, have.height, drawnW, drawnH) >= have.firstLevel;
        if (fresh && enough) return have;
        // New bytes under the same name, or drawn larger than the levels kept allow.
        bytes_ -= it->second.bytes;
        it->second.bytes = 0;
        destroyTexture(it->second.tex);
    }
    Entry& e = textures_[name];
    e.lastUsed = frame_;
    Texture& t = e.tex;
    versions_[name] = pic.version;
    ++loads_;
    SDL_Surface* loaded = nullptr;
    std::string file;
    if (runtime) {
        if (!pic.bytes) return t;  // nothing stored (yet): nothing drawn
        SDL_RWops* rw = SDL_RWFromConstMem(pic.bytes->data(), static_cast<int>(pic.bytes->size()));
        loaded = rw ? IMG_Load_RW(rw, 1) : nullptr;
    } else if (auto ahead = decoded_.find(name); ahead != decoded_.end()) {
        t = uploadPicture(ahead->second,
                          levelsToSkip(ahead->second.width, ahead->second.height, drawnW, drawnH));
        decoded_.erase(ahead);
        e.bytes = textureBytes(t);
        bytes_ += e.bytes;
        return t;
    } else {
        file = pictureFile(name);
        loaded = file.empty() ? nullptr : IMG_Load(file.c_str());
    }
    if (!loaded) {
        logError("Picture '" + name + "' cannot be drawn" +
                 (file.empty() && !runtime ? "" : std::string(": ") + IMG_GetError()));
        return t;
    }
    std::string error;
    t = fromSurface(loaded, &error, drawnW, drawnH);
    if (!t && !error.empty()) logError("Picture '" + name + "' " + error);
    e.bytes = t ? textureBytes(t) : 0;
    bytes_ += e.bytes;
    // A screen of new pictures makes room as it loads: the last screen's go
    // now, not once the new one is whole, so the two never pile up.
    fitBudget(name);
    return t;
}

Texture loadTextureFile(const std::string& file, std::string* error) {
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) {
        if (error) *error = IMG_GetError();
        return {};
    }
    return fromSurface(loaded, error);
}

Texture decodeTexture(const unsigned char* bytes, std::size_t size, std::string* error) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, static_cast<int>(size));
    SDL_Surface* loaded = rw ? IMG_Load_RW(rw, 1) : nullptr;
    if (!loaded) {
        if (error) *error = IMG_GetError();
        return {};
    }
    return fromSurface(loaded, error);
}

}  // namespace ll
