// Picture bytes made up for tests: a PNG of any claimed size whose data is
// only its first row (a decoder that believes the header allocates it all).
#pragma once

#include <cstdint>
#include <string>

namespace lltest {

inline std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

inline std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

inline std::string pngChunk(const std::string& type, const std::string& data) {
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// An RGBA PNG that says it is width×height; its pixel data (stored, not
// compressed) covers at most the first row.
inline std::string claimedPng(std::uint32_t width, std::uint32_t height) {
    std::string ihdr = be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    std::uint32_t rowBytes = width * 4 + 1;
    std::string raw(rowBytes > 60000 ? 60000 : rowBytes, '\0');
    std::uint32_t a = 1, b = 0;
    for (unsigned char ch : raw) {
        a = (a + ch) % 65521;
        b = (b + a) % 65521;
    }
    auto le16 = [](std::size_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
    };
    std::string zlib = std::string("\x78\x01\x01", 3) + le16(raw.size()) + le16(~raw.size() & 0xFFFF) +
                       raw + be32((b << 16) | a);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", zlib) +
           pngChunk("IEND", "");
}

}  // namespace lltest
