#include "platform/render/gl/text.h"

#include "platform/core/utf8.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

namespace ll {

TextCache::~TextCache() {
    for (auto& [k, e] : entries_)
        if (!e.inAtlas) destroyTexture(e.tex);
    if (atlas_) glDeleteTextures(1, &atlas_);
}

void TextCache::endFrame() {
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
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (frame_ - it->second.lastUsed > 180) {
            if (!it->second.inAtlas) destroyTexture(it->second.tex);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    if (std::none_of(entries_.begin(), entries_.end(),
                     [](const auto& kv) { return kv.second.inAtlas; }))
        shelves_.clear();
}

bool TextCache::placeInAtlas(const unsigned char* rgba, int w, int h, Texture& out) {
    // A clear pixel round each text keeps a scaled one's filtering off its neighbours.
    int bw = w + 2, bh = h + 2;
    if (bw > kAtlasWidth || bh > kAtlasMaxTextHeight) return false;
    Shelf* shelf = nullptr;
    for (Shelf& s : shelves_)
        if (s.height >= bh && s.height <= bh * 2 && s.x + bw <= kAtlasWidth) {
            shelf = &s;
            break;
        }
    if (!shelf) {
        int y = shelves_.empty() ? 0 : shelves_.back().y + shelves_.back().height;
        if (y + bh > kAtlasHeight) {
            atlasFull_ = true;
            return false;
        }
        shelves_.push_back({y, bh, 0});
        shelf = &shelves_.back();
    }
    if (!atlas_) {
        glGenTextures(1, &atlas_);
        glBindTexture(GL_TEXTURE_2D, atlas_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kAtlasWidth, kAtlasHeight, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
    }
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
    out.v0 = static_cast<float>(shelf->y + 1) / kAtlasHeight;
    out.u1 = static_cast<float>(shelf->x + 1 + w) / kAtlasWidth;
    out.v1 = static_cast<float>(shelf->y + 1 + h) / kAtlasHeight;
    shelf->x += bw;
    return true;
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
                e.inAtlas = placeInAtlas(bmp.rgba.data(), bmp.width, bmp.height, e.tex);
                if (!e.inAtlas)
                    e.tex = uploadTexture(bmp.rgba.data(), bmp.width, bmp.height, false, true);
            }
        }
        it = entries_.emplace(key, e).first;
    }
    it->second.lastUsed = frame_;
    return it->second.tex;
}

}  // namespace ll
