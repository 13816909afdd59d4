// Reading files that are not what they should be: planted FIFOs, devices and
// folders in a file's place, files too large for their reader. A read never
// blocks and says why it gave nothing.
#include "platform/core/files.h"
#include "platform/core/scene_loader.h"
#include "support/test_app.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

void writeBytes(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST(ReadFile, SaysWhyItGaveNothingAndNeverWaitsOnAFifo) {
    lltest::TempDir dir;
    std::string fifo = dir.path() + "/fifo", big = dir.path() + "/big",
                ok = dir.path() + "/ok";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    writeBytes(big, std::string(2000, 'x'));
    writeBytes(ok, "fine");
    struct Case {
        std::string path;
        std::size_t max;
        ll::ReadFailure why;
    };
    const Case cases[] = {
        {ok, 100, ll::ReadFailure::None},
        {dir.path() + "/absent", 100, ll::ReadFailure::Missing},
        {fifo, 100, ll::ReadFailure::NotAFile},
        {dir.path(), 100, ll::ReadFailure::NotAFile},
        {"/dev/zero", 100, ll::ReadFailure::NotAFile},
        {big, 1999, ll::ReadFailure::TooLarge},
        {big, 2000, ll::ReadFailure::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ll::ReadFailure why = ll::ReadFailure::Unreadable;
        auto text = ll::readFile(c.path, c.max, &why);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(text.has_value(), c.why == ll::ReadFailure::None);
    }
    EXPECT_EQ(ll::describe(ll::ReadFailure::TooLarge, 16u << 20), "is too large (at most 16 MB)");
}

// A scene part made too large (the track tool once wrote 223 MB) is reported
// as too large, not as missing.
TEST(SceneParts, TooLargeOrNotAFileIsSaidSo) {
    lltest::TempDir dir;
    std::string assets = dir.path();
    writeBytes(assets + "/scenes/Big.json",
               R"({"objects": [{"include": "level/big.json"}]})");
    writeBytes(assets + "/scenes/Fifo.json",
               R"({"objects": [{"include": "level/fifo.json"}]})");
    writeBytes(assets + "/scenes/Gone.json",
               R"({"objects": [{"include": "level/gone.json"}]})");
    writeBytes(assets + "/scenes/level/big.json",
               "{\"objects\": []}" + std::string((16u << 20) + 1, ' '));
    ASSERT_EQ(::mkfifo((assets + "/scenes/level/fifo.json").c_str(), 0600), 0);
    const std::pair<const char*, const char*> cases[] = {
        {"Big", "scene part 'level/big.json' is too large (at most 16 MB)"},
        {"Fifo", "scene part 'level/fifo.json' is not a regular file"},
        {"Gone", "no scene part 'level/gone.json'"},
    };
    for (const auto& [scene, message] : cases) {
        SCOPED_TRACE(scene);
        try {
            ll::loadSceneFile(assets, scene, nullptr);
            ADD_FAILURE() << "loaded";
        } catch (const ll::SceneLoadError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}
