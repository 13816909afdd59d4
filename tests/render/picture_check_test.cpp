// Pictures pass the header check before SDL_image decodes them: a small file
// claiming a huge size is refused without the decoder allocating it, a FIFO
// in a picture's place is never waited on, and for every picture the app
// ships the size the check reads is the size the decoder makes.
#include "platform/core/asset_dirs.h"
#include "platform/core/picture_header.h"
#include "platform/render/gl/textures.h"
#include "support/pictures.h"
#include "support/test_app.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

TEST(PictureCheck, AHugeClaimIsRefusedBeforeDecodingAndAFifoIsNotWaitedOn) {
    lltest::TempDir dir;
    std::string huge = dir.path() + "/huge.png", fifo = dir.path() + "/fifo.png";
    std::ofstream(huge, std::ios::binary) << lltest::claimedPng(65535, 65535);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, const char*> cases[] = {
        {huge, "is too large (65535×65535; at most 4096×4096)"},
        {fifo, "is not a regular file"},
        {dir.path() + "/none.png", "does not exist"},
    };
    for (const auto& [file, message] : cases) {
        SCOPED_TRACE(file);
        std::string error;
        EXPECT_EQ(ll::loadPictureSurface(file, &error), nullptr);
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
    std::string bytes = lltest::claimedPng(20000, 20000), error;
    EXPECT_EQ(ll::loadPictureSurface(reinterpret_cast<const unsigned char*>(bytes.data()),
                                     bytes.size(), &error),
              nullptr);
    EXPECT_NE(error.find("is too large (20000×20000"), std::string::npos) << error;
}

TEST(PictureCheck, TheSizeReadIsTheSizeDecodedForEveryShippedPicture) {
    namespace fs = std::filesystem;
    int checked = 0;
    for (const std::string& root : {std::string(LL_SOURCE_DIR) + "/assets", ll::builtInArtDir()}) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (it->path().extension() != ".png") continue;
            SCOPED_TRACE(it->path().string());
            std::ifstream in(it->path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            auto header = ll::readPictureHeader(
                reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
            ASSERT_TRUE(header);
            std::string error;
            SDL_Surface* s = ll::loadPictureSurface(it->path().string(), &error);
            ASSERT_NE(s, nullptr) << error;
            EXPECT_EQ(s->w, header->width);
            EXPECT_EQ(s->h, header->height);
            SDL_FreeSurface(s);
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
}
