// The size a picture says it has, read from its first bytes before any
// decoder sees it: a decoder allocates what the header claims (a 1 KB PNG
// may claim 65535×65535 pixels, 17 GB), so every picture, downloaded or read
// from the asset and art folders, is checked here first.
//
// Only the formats the app uses are known: PNG, JPEG, GIF and WebP. Anything
// else, and a header that is cut short or malformed, is refused.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace ll {

struct PictureHeader {
    const char* format = "";  // "PNG", "JPEG", "GIF", "WebP"
    long width = 0, height = 0;
};

// The largest side the renderer draws; more is refused before decoding.
constexpr long kMaxPictureSide = 4096;
// Picture files are read whole before they are decoded; no picture of the
// app comes near this.
constexpr std::size_t kMaxPictureFileBytes = 32u << 20;

// Nothing, with *error saying why ("is not a PNG, JPEG, GIF or WebP
// picture"), when the bytes do not start as a picture of a known format.
std::optional<PictureHeader> readPictureHeader(const unsigned char* bytes, std::size_t size,
                                               std::string* error = nullptr);

// The header, when the picture is of a known format and within
// kMaxPictureSide on both sides; else nothing, with *error saying why
// ("is too large (20000×20000; at most 4096×4096)").
std::optional<PictureHeader> checkPicture(const unsigned char* bytes, std::size_t size,
                                          std::string* error = nullptr);

}  // namespace ll
