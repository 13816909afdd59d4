#include "platform/render/gl/text.h"

#include "platform/core/utf8.h"

namespace ll {

TextCache::~TextCache() {
    for (auto& [k, e] : entries_) destroyTexture(e.tex);
}

void TextCache::endFrame() {
    ++frame_;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (frame_ - it->second.lastUsed > 180) {
            destroyTexture(it->second.tex);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

const Texture& TextCache::get(const std::string& rawText, const TextStyle& style, int maxW,
                              int maxH) {
    // Only what can show is laid out (see maxTextCharacters); markup takes
    // bytes that do not show, and eight bytes a character leave it room.
    std::string_view cut = cutUtf8(rawText, 8 * maxTextCharacters(maxW, maxH));
    std::string text = isValidUtf8(cut) ? std::string(cut) : toValidUtf8(cut);
    std::string key = text;
    key += '\x1f' + std::to_string(style.pixelSize) + (style.bold ? "b" : "r") +
           std::to_string(style.align) + '/' + std::to_string(maxW) + 'x' + std::to_string(maxH) +
           '#' + toHexRGBA(style.color);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        Texture tex;
        ++layouts_;
        if (hasFont() && !text.empty()) {
            TextBitmap bmp = shaper_.draw(shaper_.layout(text, style, maxW, maxH), style, maxW);
            if (bmp.width > 0)
                tex = uploadTexture(bmp.rgba.data(), bmp.width, bmp.height, false, true);
        }
        it = entries_.emplace(key, Entry{tex, 0}).first;
    }
    it->second.lastUsed = frame_;
    return it->second.tex;
}

}  // namespace ll
