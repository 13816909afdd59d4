#include "platform/render/gl/text.h"

#include "platform/core/utf8.h"

#include "platform/render/gl/gl_api.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ll {

namespace {

struct Kept {
    int x, y, w, h;
};

// The pixels that are not wholly clear, grown by one (a clear bitmap keeps all).
Kept inkBounds(const TextBitmap& bmp) {
    int x0 = bmp.width, y0 = bmp.height, x1 = -1, y1 = -1;
    const unsigned char* p = bmp.rgba.data();
    for (int y = 0; y < bmp.height; ++y)
        for (int x = 0; x < bmp.width; ++x, p += 4)
            if (p[0] | p[1] | p[2] | p[3]) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return {0, 0, bmp.width, bmp.height};
    x0 = std::max(0, x0 - 1);
    y0 = std::max(0, y0 - 1);
    x1 = std::min(bmp.width - 1, x1 + 1);
    y1 = std::min(bmp.height - 1, y1 + 1);
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

}  // namespace

TextCache::~TextCache() {
    for (auto& [k, e] : entries_)
        if (!e.inAtlas) destroyTexture(e.tex);
    if (atlas_) glDeleteTextures(1, &atlas_);
    if (!outgrown_.empty())
        glDeleteTextures(static_cast<GLsizei>(outgrown_.size()), outgrown_.data());
}

void TextCache::beginFrame(const void* scene, const std::string& sceneName) {
    // Texts drawn before a font they need arrived are laid out again.
    if (shaper_.pickUpArrivedFonts()) {
        for (auto it = entries_.begin(); it != entries_.end();) {
            std::string_view text(it->first);
            text = text.substr(0, text.find('\x1f'));
            if (!shaper_.drawsWithArrivedFonts(text)) {
                ++it;
                continue;
            }
            if (!it->second.inAtlas) destroyTexture(it->second.tex);
            it = entries_.erase(it);
        }
        prepared_.clear();
    }
    if (shown_.shows(scene, sceneName)) return;
    // The last frame's draws are all made: the atlas can go.
    for (auto it = entries_.begin(); it != entries_.end();)
        it = it->second.inAtlas ? entries_.erase(it) : std::next(it);
    shelves_.clear();
    if (atlasHeight_ > kAtlasFirstHeight) {
        glDeleteTextures(1, &atlas_);
        atlas_ = 0;
        atlasHeight_ = 0;
    }
}

void TextCache::endFrame(const void* scene, const std::string& sceneName) {
    if (!outgrown_.empty()) {
        glDeleteTextures(static_cast<GLsizei>(outgrown_.size()), outgrown_.data());
        outgrown_.clear();
    }
    // A full atlas starts again once some of it holds texts no longer shown;
    // those shown are laid out again as they are next drawn.
    bool stale = false;
    if (atlasFull_)
        for (auto& [k, e] : entries_) stale = stale || (e.inAtlas && e.lastUsed != frame_);
    if (stale) {
        shelves_.clear();
        for (auto it = entries_.begin(); it != entries_.end();)
            it = it->second.inAtlas ? entries_.erase(it) : std::next(it);
    }
    atlasFull_ = false;
    prepared_.clear();  // laid out ahead for a frame that did not draw them
    ++frame_;
    shown_.frameEnded(frame_, scene, sceneName);
    // Two frames into a new scene, the texts it has not drawn leave with the
    // scene that drew them, as its pictures do.
    const bool sceneGone = shown_.earlierScenesLeave(frame_);
    bool aged = false;  // texts of the atlas left it unshown
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (frame_ - it->second.lastUsed > 180 ||
            (sceneGone && it->second.lastUsed < shown_.firstFrame())) {
            aged = aged || it->second.inAtlas;
            if (!it->second.inAtlas) destroyTexture(it->second.tex);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    if (aged) shrinkAtlas();
    if (std::none_of(entries_.begin(), entries_.end(),
                     [](const auto& kv) { return kv.second.inAtlas; }))
        shelves_.clear();
}

void TextCache::shrinkAtlas() {
    // Worth it when what is left would fill at most a third of the atlas
    // (so that a few new texts do not make it grow again at once).
    std::vector<Entry*> kept;
    std::size_t area = 0;
    for (auto& [k, e] : entries_)
        if (e.inAtlas) {
            kept.push_back(&e);
            area += static_cast<std::size_t>(e.tex.keptW + 2) * (e.tex.keptH + 2);
        }
    if (atlasHeight_ <= kAtlasFirstHeight && !kept.empty()) return;
    if (area * 3 > static_cast<std::size_t>(kAtlasWidth) * atlasHeight_) return;
    // Rows again, tallest texts first so they fill densely; each text's
    // slot (its clear border included) is copied over on the GPU.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Entry* a, const Entry* b) { return a->tex.keptH > b->tex.keptH; });
    std::vector<Shelf> before = std::move(shelves_);
    shelves_.clear();
    std::vector<CopiedRect> moves;
    int bottom = 0;
    for (Entry* e : kept) {
        const Texture& t = e->tex;
        int bw = t.keptW + 2, bh = t.keptH + 2;
        Shelf* shelf = shelfFor(bw, bh);
        if (!shelf) {  // cannot happen with fewer texts than before; keep the atlas as it is
            shelves_ = std::move(before);
            return;
        }
        moves.push_back({static_cast<int>(std::lround(t.u0 * kAtlasWidth)) - 1,
                         static_cast<int>(std::lround(t.v0 * static_cast<float>(atlasHeight_))) - 1,
                         shelf->x, shelf->y, bw, bh});
        shelf->x += bw;
        bottom = std::max(bottom, shelf->y + shelf->height);
    }
    int height = kAtlasFirstHeight;
    while (height < bottom) height *= 2;
    if (height >= atlasHeight_) {
        shelves_ = std::move(before);
        return;
    }
    unsigned smaller = newAtlasTexture(height);
    copyTexels(atlas_, smaller, moves);
    glDeleteTextures(1, &atlas_);  // every draw from it was made this frame
    atlas_ = smaller;
    atlasHeight_ = height;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        Texture& t = kept[i]->tex;
        const CopiedRect& m = moves[i];
        t.id = atlas_;
        t.u0 = static_cast<float>(m.toX + 1) / kAtlasWidth;
        t.v0 = static_cast<float>(m.toY + 1) / static_cast<float>(height);
        t.u1 = static_cast<float>(m.toX + 1 + t.keptW) / kAtlasWidth;
        t.v1 = static_cast<float>(m.toY + 1 + t.keptH) / static_cast<float>(height);
    }
}

TextCache::Shelf* TextCache::shelfFor(int bw, int bh) {
    for (Shelf& s : shelves_)
        if (s.height >= bh && s.height <= bh * 2 && s.x + bw <= kAtlasWidth) return &s;
    int y = shelves_.empty() ? 0 : shelves_.back().y + shelves_.back().height;
    if (y + bh > kAtlasMaxHeight) return nullptr;
    shelves_.push_back({y, bh, 0});
    return &shelves_.back();
}

bool TextCache::placeInAtlas(const unsigned char* rgba, int w, int h, Texture& out) {
    // A clear pixel round each text keeps a scaled one's filtering off its neighbours.
    int bw = w + 2, bh = h + 2;
    if (bw > kAtlasWidth || bh > kAtlasMaxTextHeight) return false;
    Shelf* shelf = shelfFor(bw, bh);
    if (!shelf) {
        atlasFull_ = true;
        return false;
    }
    int height = std::max(atlasHeight_, kAtlasFirstHeight);
    while (shelf->y + bh > height) height *= 2;
    if (!atlas_ || height > atlasHeight_) growAtlas(height);
    std::vector<unsigned char> px(static_cast<std::size_t>(bw) * bh * 4, 0);
    for (int y = 0; y < h; ++y)
        std::memcpy(&px[(static_cast<std::size_t>(y + 1) * bw + 1) * 4],
                    rgba + static_cast<std::size_t>(y) * w * 4, static_cast<std::size_t>(w) * 4);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, shelf->x, shelf->y, bw, bh, GL_RGBA, GL_UNSIGNED_BYTE,
                    px.data());
    out.id = atlas_;
    out.width = w;
    out.height = h;
    out.u0 = static_cast<float>(shelf->x + 1) / kAtlasWidth;
    out.v0 = static_cast<float>(shelf->y + 1) / static_cast<float>(atlasHeight_);
    out.u1 = static_cast<float>(shelf->x + 1 + w) / kAtlasWidth;
    out.v1 = static_cast<float>(shelf->y + 1 + h) / static_cast<float>(atlasHeight_);
    shelf->x += bw;
    return true;
}

unsigned TextCache::newAtlasTexture(int height) {
    unsigned id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kAtlasWidth, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    return id;
}

void TextCache::copyTexels(unsigned from, unsigned to, const std::vector<CopiedRect>& rects) {
    // Read through a framebuffer of its own; the one bound for reading is put back.
    GLint reading = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &reading);
    unsigned fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, from, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindTexture(GL_TEXTURE_2D, to);
    for (const CopiedRect& r : rects)
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, r.toX, r.toY, r.fromX, r.fromY, r.w, r.h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<unsigned>(reading));
    glDeleteFramebuffers(1, &fbo);
}

void TextCache::growAtlas(int height) {
    unsigned grown = newAtlasTexture(height);
    if (atlas_) {
        // The rows so far go to the top of the taller one, where they were.
        copyTexels(atlas_, grown, {{0, 0, 0, 0, kAtlasWidth, atlasHeight_}});
        // The texts in it keep their texels; their coordinates scale with the height.
        const float scale = static_cast<float>(atlasHeight_) / static_cast<float>(height);
        for (auto& [k, e] : entries_)
            if (e.inAtlas) {
                e.tex.id = grown;
                e.tex.v0 *= scale;
                e.tex.v1 *= scale;
            }
        outgrown_.push_back(atlas_);
    }
    atlas_ = grown;
    atlasHeight_ = height;
}

std::string TextCache::keyOf(const std::string& rawText, const TextStyle& style, int maxW, int maxH,
                             std::string* text) {
    // Only what can show is laid out (see maxTextCharacters); markup takes
    // bytes that do not show, and eight bytes a character leave it room.
    std::string_view cut = cutUtf8(rawText, 8 * maxTextCharacters(maxW, maxH));
    *text = isValidUtf8(cut) ? std::string(cut) : toValidUtf8(cut);
    std::string key = *text;
    key += '\x1f' + std::to_string(style.pixelSize) + (style.bold ? "b" : "r") +
           std::to_string(style.align) + '/' + std::to_string(maxW) + 'x' + std::to_string(maxH) +
           '#' + toHexRGBA(style.color);
    return key;
}

PreparedText TextCache::prepare(TextShaper& shaper, const std::string& rawText,
                                const TextStyle& style, int maxW, int maxH) {
    PreparedText p;
    std::string text;
    p.key = keyOf(rawText, style, maxW, maxH, &text);
    if (shaper.hasFont() && !text.empty())
        p.bitmap = shaper.draw(shaper.layout(text, style, maxW, maxH), style, maxW);
    return p;
}

void TextCache::adopt(PreparedText text) {
    if (text.bitmap.width > 0 && !entries_.count(text.key))
        prepared_[text.key] = std::move(text.bitmap);
}

const Texture& TextCache::get(const std::string& rawText, const TextStyle& style, int maxW,
                              int maxH) {
    std::string text;
    std::string key = keyOf(rawText, style, maxW, maxH, &text);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        Entry e;
        ++layouts_;
        if (hasFont() && !text.empty()) {
            TextBitmap bmp;
            if (auto ahead = prepared_.find(key); ahead != prepared_.end()) {
                bmp = std::move(ahead->second);
                prepared_.erase(ahead);
            } else {
                bmp = shaper_.draw(shaper_.layout(text, style, maxW, maxH), style, maxW);
            }
            if (bmp.width > 0) {
                // Only the inked part with a clear texel round it is kept:
                // beyond it even a scaled text's filtering reads no colour.
                Kept k = inkBounds(bmp);
                std::vector<unsigned char> px(static_cast<std::size_t>(k.w) * k.h * 4);
                for (int y = 0; y < k.h; ++y)
                    std::memcpy(
                        &px[static_cast<std::size_t>(y) * k.w * 4],
                        &bmp.rgba[(static_cast<std::size_t>(k.y + y) * bmp.width + k.x) * 4],
                        static_cast<std::size_t>(k.w) * 4);
                // Whether a text shares the atlas goes by its whole size.
                e.inAtlas = bmp.width + 2 <= kAtlasWidth && bmp.height + 2 <= kAtlasMaxTextHeight &&
                            placeInAtlas(px.data(), k.w, k.h, e.tex);
                if (!e.inAtlas) e.tex = uploadTexture(px.data(), k.w, k.h, false, true);
                e.tex.width = bmp.width;
                e.tex.height = bmp.height;
                e.tex.keptX = k.x;
                e.tex.keptY = k.y;
                e.tex.keptW = k.w;
                e.tex.keptH = k.h;
            }
        }
        it = entries_.emplace(key, e).first;
    }
    it->second.lastUsed = frame_;
    return it->second.tex;
}

}  // namespace ll
