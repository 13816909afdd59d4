// The size a picture claims, read before any decoder sees it, for each
// format the app knows; broken and unknown headers are refused.
#include "platform/core/picture_header.h"
#include "support/pictures.h"

#include <gtest/gtest.h>

namespace {

std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out += static_cast<char>(b);
    return out;
}

struct HeaderCase {
    const char* what;
    std::string picture;
    long width, height;    // 0: refused
    const char* message;   // part of the refusal
};

}  // namespace

TEST(PictureHeader, EachFormatIsReadAndTheCapHolds) {
    const std::string sof = bytes({0xFF, 0xC0, 0x00, 0x11, 0x08, 0x01, 0x40, 0x02, 0x80});
    const std::string app0 = bytes({0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00});
    const HeaderCase cases[] = {
        {"PNG", lltest::claimedPng(640, 480), 640, 480, ""},
        {"PNG at the cap", lltest::claimedPng(4096, 4096), 4096, 4096, ""},
        {"PNG claiming 65535×65535", lltest::claimedPng(65535, 65535), 0, 0,
         "is too large (65535×65535; at most 4096×4096)"},
        {"PNG 20000×20000", lltest::claimedPng(20000, 20000), 0, 0, "is too large"},
        {"PNG 4097 wide", lltest::claimedPng(4097, 10), 0, 0, "is too large"},
        {"PNG cut short", lltest::claimedPng(8, 8).substr(0, 20), 0, 0, "cut short"},
        {"PNG of no pixels", lltest::claimedPng(0, 8), 0, 0, "has no pixels"},
        {"JPEG", bytes({0xFF, 0xD8}) + app0 + sof, 640, 320, ""},
        {"JPEG after fill bytes", bytes({0xFF, 0xD8, 0xFF}) + sof, 640, 320, ""},
        {"JPEG scan before a frame",
         bytes({0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02}) + sof, 0, 0, "without a frame header"},
        {"JPEG huge", bytes({0xFF, 0xD8, 0xFF, 0xC2, 0x00, 0x11, 0x08, 0xFF, 0xFF, 0xFF, 0xFF}),
         0, 0, "is too large (65535×65535"},
        {"JPEG with a broken segment",
         bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), 0, 0,
         "broken segment"},
        {"GIF", "GIF89a" + bytes({0x20, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x2C, 0, 0, 0, 0,
                                  0x20, 0x00, 0x10, 0x00, 0x00}),
         32, 16, ""},
        {"GIF whose image is larger than its screen",
         "GIF89a" + bytes({0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 1, 2, 3,
                           4, 0x00, 0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}),
         0, 0, "is too large (65535×65535"},
        {"GIF without an image", "GIF87a" + bytes({1, 0, 1, 0, 0, 0, 0, 0x3B}), 0, 0,
         "without an image"},
        {"WebP lossless",
         "RIFF" + bytes({0, 0, 0, 0}) + "WEBPVP8L" + bytes({0, 0, 0, 0, 0x2F, 0x3F, 0xC0, 0x03, 0x00}) +
             std::string(20, '\0'),
         64, 16, ""},
        {"WebP extended huge",
         "RIFF" + bytes({0, 0, 0, 0}) + "WEBPVP8X" + bytes({10, 0, 0, 0, 0, 0, 0, 0}) +
             bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) + std::string(10, '\0'),
         0, 0, "is too large (16777216×16777216"},
        {"BMP", "BM" + std::string(60, '\0'), 0, 0, "is not a PNG, JPEG, GIF or WebP picture"},
        {"SVG", "<svg width=\"99999\" height=\"99999\"/>", 0, 0, "is not a PNG"},
        {"nothing", "", 0, 0, "is not a PNG"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto h = ll::checkPicture(reinterpret_cast<const unsigned char*>(c.picture.data()),
                                  c.picture.size(), &error);
        ASSERT_EQ(h.has_value(), c.width > 0) << error;
        if (h) {
            EXPECT_EQ(h->width, c.width);
            EXPECT_EQ(h->height, c.height);
        } else {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
    }
}
