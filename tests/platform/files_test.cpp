// Reading files that are not what they should be: planted FIFOs, devices and
// folders in a file's place, files too large for their reader. A read never
// blocks and says why it gave nothing.
#include "platform/app/engine.h"
#include "platform/core/files.h"
#include "platform/core/prefs.h"
#include "platform/core/scene_loader.h"
#include "players/common/driver.h"
#include "support/test_app.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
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

// A link planted under the temporary file's name once made the writer
// overwrite a file outside the data folder and leave the data file a link
// to it; stale links under temporary names stayed forever.
TEST(AtomicWrite, NeverWritesThroughALinkAndStaleLinksGo) {
    lltest::TempDir dir, outside;
    std::string data = dir.path() + "/DATA.json", victim = outside.path() + "/victim";
    writeBytes(victim, "precious");
    std::string tmp = data + ".tmp-" + std::to_string(::getpid());
    ASSERT_EQ(::symlink(victim.c_str(), tmp.c_str()), 0);
    ASSERT_TRUE(ll::writeFileAtomically(data, "{\"version\": 2}"));
    EXPECT_EQ(ll::readFile(victim), "precious");
    EXPECT_EQ(ll::readFile(data), "{\"version\": 2}");
    EXPECT_FALSE(std::filesystem::is_symlink(data));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp)));

    // At start: links under a temporary's name go whatever their age or pid,
    // dangling ones too; other links are not the folder's to judge.
    std::string planted = dir.path() + "/vehdata.json.tmp-" + std::to_string(::getpid());
    std::string dangling = dir.path() + "/DATA.hi.json.tmp-1";
    std::string other = dir.path() + "/notes";
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
    ASSERT_EQ(::symlink("/nonexistent", dangling.c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), other.c_str()), 0);
    ll::Files files(dir.path());
    namespace fs = std::filesystem;
    EXPECT_FALSE(fs::exists(fs::symlink_status(planted)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dangling)));
    EXPECT_TRUE(fs::is_symlink(other));
    EXPECT_EQ(ll::readFile(victim), "precious");
}

namespace {

// A write-ahead log that cannot be made: the store's folder takes no new
// file there, as a read-only folder would (the tests run as root, whom
// permissions do not stop).
void blockTheLog(const std::string& dir) {
    std::filesystem::create_directories(dir + "/prefs.sqlite-wal");
    std::filesystem::create_directories(dir + "/prefs.sqlite-shm");
}

}  // namespace

// A store that cannot be written (a read-only data folder, a full disk) was
// not read at all, and 200 setPref answered ok with nothing stored: what is
// stored is read, the driver's setPref answers an error, and the user sees
// a notice that progress cannot be saved.
TEST(SaveFailures, StoredValuesAreReadAndTheUserIsTold) {
    lltest::TempDir dir;
    {
        ll::Prefs p(dir.path() + "/prefs.sqlite");
        ASSERT_TRUE(p.setInt("LevelCompleted", 5));
    }
    blockTheLog(dir.path());
    lltest::TestApp app(lltest::AppOptions{.dataDir = dir.path()});
    EXPECT_EQ(app.engine->prefs().getInt("LevelCompleted"), 5) << "the stored value is read";
    EXPECT_FALSE(app.engine->prefs().kept());
    app.step(1);
    EXPECT_TRUE(app.engine->cannotSaveNoticeShown());
    auto answer = app.driver->handleLine(R"({"cmd":"setPref","key":"LevelCompleted","value":6})");
    EXPECT_FALSE(answer["ok"].get<bool>()) << answer.dump();
    EXPECT_NE(answer.value("error", "").find("did not reach the preference store"),
              std::string::npos);
    EXPECT_EQ(app.engine->prefs().getInt("LevelCompleted"), 6) << "it holds for the run";
    // The notice goes after a few seconds and is not shown again at once.
    app.driver->handleLine(R"({"cmd":"wait","seconds":7})");
    EXPECT_FALSE(app.engine->cannotSaveNoticeShown());
    app.driver->handleLine(R"({"cmd":"setPref","key":"Rated","value":1})");
    app.step(1);
    EXPECT_FALSE(app.engine->cannotSaveNoticeShown());
}

// A disk that fills up mid-run: the write fails, setInt says so.
TEST(SaveFailures, AFullDiskIsAFailedWrite) {
    lltest::TempDir dir;
    ll::Prefs p(dir.path() + "/prefs.sqlite");
    ASSERT_TRUE(p.setInt("a", 1));
    std::uint64_t before = ll::saveFailures();
    // Files may grow no further (SIGXFSZ ignored: the write fails instead).
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = old;
    tiny.rlim_cur = 1;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    bool written = p.setInt("b", 2);
    bool data = ll::writeFileAtomically(dir.path() + "/DATA.json", std::string(4096, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_FALSE(data);
    EXPECT_GT(ll::saveFailures(), before);
    EXPECT_EQ(p.getInt("a"), 1);
}
