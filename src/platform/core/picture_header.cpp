#include "platform/core/picture_header.h"

#include <cstdint>
#include <cstring>

namespace ll {

namespace {

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}
std::uint32_t be16(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 8) | p[1];
}
std::uint32_t le16(const unsigned char* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8);
}
std::uint32_t le24(const unsigned char* p) {
    return le16(p) | (std::uint32_t{p[2]} << 16);
}
std::uint32_t le32(const unsigned char* p) {
    return le24(p) | (std::uint32_t{p[3]} << 24);
}

bool startsWith(const unsigned char* bytes, std::size_t size, const char* magic, std::size_t n) {
    return size >= n && std::memcmp(bytes, magic, n) == 0;
}

struct Reader {
    const unsigned char* bytes;
    std::size_t size;
    std::string* error;

    std::optional<PictureHeader> fail(const char* why) const {
        if (error) *error = why;
        return std::nullopt;
    }
    std::optional<PictureHeader> ok(const char* format, long w, long h) const {
        if (w <= 0 || h <= 0) return fail("has no pixels");
        return PictureHeader{format, w, h};
    }

    // The first chunk is IHDR: width and height, 4 bytes each.
    std::optional<PictureHeader> png() const {
        if (size < 24 || std::memcmp(bytes + 12, "IHDR", 4) != 0 || be32(bytes + 8) != 13)
            return fail("is a PNG picture whose header is cut short or broken");
        return ok("PNG", be32(bytes + 16), be32(bytes + 20));
    }

    // Segments up to the first start of frame, whose height and width the
    // decoder takes; a scan before any frame is broken.
    std::optional<PictureHeader> jpeg() const {
        std::size_t at = 2;
        while (at + 4 <= size) {
            if (bytes[at] != 0xFF) return fail("is a JPEG picture with a broken segment");
            unsigned char marker = bytes[at + 1];
            if (marker == 0xFF) {  // fill bytes before a marker
                ++at;
                continue;
            }
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
                at += 2;
                continue;
            }
            std::size_t length = be16(bytes + at + 2);
            if (length < 2) return fail("is a JPEG picture with a broken segment");
            bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                         marker != 0xCC;
            if (frame) {
                if (length < 7 || at + 9 > size) break;
                return ok("JPEG", be16(bytes + at + 7), be16(bytes + at + 5));
            }
            if (marker == 0xDA || marker == 0xD9) break;  // a scan or the end, and no frame
            at += 2 + length;
        }
        return fail("is a JPEG picture without a frame header");
    }

    // The logical screen and the first image's descriptor (the decoder
    // makes a surface of the image's size); extension blocks are skipped.
    std::optional<PictureHeader> gif() const {
        if (size < 13) return fail("is a GIF picture whose header is cut short");
        long sw = le16(bytes + 6), sh = le16(bytes + 8);
        std::size_t at = 13;
        if (bytes[10] & 0x80) at += 3u * (2u << (bytes[10] & 7));
        while (at < size) {
            if (bytes[at] == 0x2C) {
                if (at + 10 > size) break;
                long w = le16(bytes + at + 5), h = le16(bytes + at + 7);
                return ok("GIF", w > sw ? w : sw, h > sh ? h : sh);
            }
            if (bytes[at] != 0x21 || at + 2 > size) break;
            at += 2;  // introducer and label, then sub-blocks up to an empty one
            while (at < size && bytes[at] != 0) at += 1u + bytes[at];
            ++at;
        }
        return fail("is a GIF picture without an image");
    }

    // RIFF....WEBP, then a lossy (VP8), lossless (VP8L) or extended (VP8X)
    // first chunk, each with the size where its format puts it.
    std::optional<PictureHeader> webp() const {
        if (size < 30) return fail("is a WebP picture whose header is cut short");
        const unsigned char* c = bytes + 12;
        if (std::memcmp(c, "VP8X", 4) == 0)
            return ok("WebP", long(le24(c + 12)) + 1, long(le24(c + 15)) + 1);
        if (std::memcmp(c, "VP8L", 4) == 0) {
            if (c[8] != 0x2F) return fail("is a WebP picture with a broken header");
            std::uint32_t bits = le32(c + 9);
            return ok("WebP", long(bits & 0x3FFF) + 1, long((bits >> 14) & 0x3FFF) + 1);
        }
        if (std::memcmp(c, "VP8 ", 4) == 0) {
            if (c[11] != 0x9D || c[12] != 0x01 || c[13] != 0x2A)
                return fail("is a WebP picture with a broken header");
            return ok("WebP", long(le16(c + 14) & 0x3FFF), long(le16(c + 16) & 0x3FFF));
        }
        return fail("is a WebP picture of a kind not known");
    }
};

}  // namespace

std::optional<PictureHeader> readPictureHeader(const unsigned char* bytes, std::size_t size,
                                               std::string* error) {
    Reader r{bytes, bytes ? size : 0, error};
    if (startsWith(r.bytes, r.size, "\x89PNG\r\n\x1a\n", 8)) return r.png();
    if (startsWith(r.bytes, r.size, "\xFF\xD8\xFF", 3)) return r.jpeg();
    if (startsWith(r.bytes, r.size, "GIF87a", 6) || startsWith(r.bytes, r.size, "GIF89a", 6))
        return r.gif();
    if (startsWith(r.bytes, r.size, "RIFF", 4) && r.size >= 12 &&
        std::memcmp(r.bytes + 8, "WEBP", 4) == 0)
        return r.webp();
    return r.fail("is not a PNG, JPEG, GIF or WebP picture");
}

std::optional<PictureHeader> checkPicture(const unsigned char* bytes, std::size_t size,
                                          std::string* error) {
    auto h = readPictureHeader(bytes, size, error);
    if (!h) return std::nullopt;
    if (h->width > kMaxPictureSide || h->height > kMaxPictureSide) {
        if (error)
            *error = "is too large (" + std::to_string(h->width) + "×" +
                     std::to_string(h->height) + "; at most " + std::to_string(kMaxPictureSide) +
                     "×" + std::to_string(kMaxPictureSide) + ")";
        return std::nullopt;
    }
    return h;
}

}  // namespace ll
