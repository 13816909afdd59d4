#include "platform/render/gl/textures.h"

#include "platform/core/asset_dirs.h"
#include "platform/core/log.h"
#include "platform/render/pictures.h"

#include <SDL.h>
#include <SDL_image.h>
#include <epoxy/gl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace ll {

namespace fs = std::filesystem;

Texture uploadTexture(const unsigned char* rgba, int width, int height, bool mipmaps,
                      bool premultiplied) {
    std::vector<unsigned char> pm(rgba, rgba + static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < pm.size() && !premultiplied; i += 4) {
        unsigned a = pm[i + 3];
        for (int c = 0; c < 3; ++c)
            pm[i + c] = static_cast<unsigned char>((pm[i + c] * a + 127) / 255);
    }
    Texture t;
    t.width = width;
    t.height = height;
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pm.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (mipmaps) {
        // Box-filtered on the CPU: the driver's own mipmap generation costs the
        // software renderer a shader compile on the first picture (~0.1 s of start-up).
        std::vector<unsigned char> level = std::move(pm), next;
        int w = width, h = height, n = 0;
        while (w > 1 || h > 1) {
            int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
            next.assign(static_cast<std::size_t>(nw) * nh * 4, 0);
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
            level.swap(next);
            w = nw;
            h = nh;
            glTexImage2D(GL_TEXTURE_2D, ++n, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         level.data());
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, n);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    return t;
}

void destroyTexture(Texture& t) {
    if (t.id) glDeleteTextures(1, &t.id);
    t = {};
}

SpriteCache::SpriteCache(std::string assetDir) : assetDir_(std::move(assetDir)) {
    std::error_code ec;
    builtInAssets_ = fs::equivalent(assetDir_, builtInAssetDir(), ec);
}

SpriteCache::~SpriteCache() {
    for (auto& [name, t] : textures_) destroyTexture(t);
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

// Takes the surface; a picture larger than a screen can show is refused.
Texture fromSurface(SDL_Surface* loaded, std::string* error) {
    if (loaded->w > 4096 || loaded->h > 4096) {
        if (error)
            *error = "is too large to draw (" + std::to_string(loaded->w) + "×" +
                     std::to_string(loaded->h) + ")";
        SDL_FreeSurface(loaded);
        return {};
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return {};
    std::vector<unsigned char> rows(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(
            rows.data() + static_cast<std::size_t>(y) * rgba->w * 4,
            static_cast<unsigned char*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch,
            static_cast<std::size_t>(rgba->w) * 4);
    Texture t = uploadTexture(rows.data(), rgba->w, rgba->h, true);
    SDL_FreeSurface(rgba);
    return t;
}

}  // namespace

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

const Texture& SpriteCache::get(const std::string& name) {
    bool runtime = name.rfind(kRuntimePicturePrefix, 0) == 0;
    RuntimePicture pic = runtime ? runtimePicture(name) : RuntimePicture{};
    auto it = textures_.find(name);
    if (it != textures_.end()) {
        if (!runtime || versions_[name] == pic.version) return it->second;
        destroyTexture(it->second);  // new bytes under the same name
    }
    Texture& t = textures_[name];
    versions_[name] = pic.version;
    ++loads_;
    SDL_Surface* loaded = nullptr;
    std::string file;
    if (runtime) {
        if (!pic.bytes) return t;  // nothing stored (yet): nothing drawn
        SDL_RWops* rw = SDL_RWFromConstMem(pic.bytes->data(), static_cast<int>(pic.bytes->size()));
        loaded = rw ? IMG_Load_RW(rw, 1) : nullptr;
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
    t = fromSurface(loaded, &error);
    if (!t && !error.empty()) logError("Picture '" + name + "' " + error);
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
