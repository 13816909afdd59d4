// The renderer's programs kept between runs as the driver's binaries: a
// start that finds them draws what a start that compiles draws, and a kept
// file that cannot be used (damaged, another driver's, refused by the
// driver) is compiled again and written anew, never drawn wrong.
#include "platform/render/gl/shader.h"
#include "render/render_app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace lltest {
namespace {

// A scene that draws with the interface's programs and the 3D pass's.
constexpr const char* kScene = "TestGround";

struct Start {
    Frame frame;
    ll::ProgramStoreStats stats;
};

Start start(const std::string& folder, const std::string& shot) {
    RenderOptions o;
    o.scene = kScene;
    o.programStore = folder;
    RenderApp app(o);
    app.step(2);
    return {app.shot(shot), ll::programStoreStats()};
}

std::map<std::string, std::string> readFolder(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::ifstream in(e.path(), std::ios::binary);
        files[e.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

void writeFolder(const std::string& folder, const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files)
        std::ofstream(folder + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
}

// A kept file is six lines (mark, driver, sources' hash, format, length,
// checksum: FNV-1a, 64 bits, in hex) and then the driver's binary.
std::string rebuilt(const std::string& file, int line, const std::string& with) {
    std::string out;
    std::size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        std::size_t nl = file.find('\n', at);
        out += (i == line ? with : file.substr(at, nl - at)) + "\n";
        at = nl + 1;
    }
    return out + file.substr(at);
}
std::string checksum(const std::string& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(h));
    return b;
}
std::string binaryOf(const std::string& file) {
    std::size_t at = 0;
    for (int i = 0; i < 6; ++i) at = file.find('\n', at) + 1;
    return file.substr(at);
}

struct Damage {
    const char* name;
    std::string (*apply)(const std::string& file);
    bool driverRefuses;  // the file looks whole; only the driver can tell
};

const Damage kDamages[] = {
    {"byte_flipped",
     [](const std::string& f) {
         std::string d = f;
         d[d.size() - 7] = static_cast<char>(d[d.size() - 7] ^ 0x20);
         return d;
     },
     false},
    {"cut_short", [](const std::string& f) { return f.substr(0, f.size() / 2); }, false},
    {"empty", [](const std::string&) { return std::string(); }, false},
    {"other_driver",
     [](const std::string& f) { return rebuilt(f, 1, "Other | Other GPU | 4.6 Other 1.0"); },
     false},
    // Whole by its own checksum, but the driver's bytes are another build's:
    // what a driver update leaves behind when its name stays the same.
    {"refused_by_driver",
     [](const std::string& f) {
         // Mesa's binaries open with their format and the build's SHA-1.
         std::string bin = binaryOf(f);
         for (std::size_t i = 4; i < 24 && i < bin.size(); ++i) bin[i] = static_cast<char>(~bin[i]);
         return rebuilt(f.substr(0, f.size() - bin.size()), 5, checksum(bin)) + bin;
     },
     true},
};

class ProgramStoreTest : public ::testing::TestWithParam<Damage> {
  protected:
    static void SetUpTestSuite() {
        if (!displayReady()) return;
        reference_ = new Frame(start("", "program-store-compiled").frame);
        seeded_ = new TempDir;
        Start first = start(seeded_->path(), "program-store-first");
        EXPECT_EQ(first.stats.loaded, 0);
        EXPECT_GT(first.stats.compiled, 4);  // the interface's and the 3D pass's
        EXPECT_EQ(first.frame.rgba, reference_->rgba);
        Start second = start(seeded_->path(), "program-store-kept");
        EXPECT_EQ(second.stats.compiled, 0);
        EXPECT_EQ(second.stats.loaded, first.stats.compiled);
        EXPECT_EQ(second.frame.rgba, reference_->rgba) << "drawn from kept programs";
        programs_ = first.stats.compiled;
    }
    static void TearDownTestSuite() {
        delete reference_;
        delete seeded_;
        reference_ = nullptr;
        seeded_ = nullptr;
    }
    static Frame* reference_;
    static TempDir* seeded_;
    static int programs_;
};
Frame* ProgramStoreTest::reference_ = nullptr;
TempDir* ProgramStoreTest::seeded_ = nullptr;
int ProgramStoreTest::programs_ = 0;

TEST_P(ProgramStoreTest, UnusableKeptProgramsAreCompiledAgainAndRewritten) {
    REQUIRE_DISPLAY();
    const Damage& damage = GetParam();
    TempDir folder;
    auto files = readFolder(seeded_->path());
    ASSERT_EQ(static_cast<int>(files.size()), programs_);
    for (auto& [name, bytes] : files) bytes = damage.apply(bytes);
    writeFolder(folder.path(), files);

    Start damaged = start(folder.path(), std::string("program-store-") + damage.name);
    EXPECT_EQ(damaged.stats.loaded, 0);
    EXPECT_EQ(damaged.stats.compiled, programs_);
    EXPECT_EQ(damaged.stats.refused, damage.driverRefuses ? programs_ : 0);
    EXPECT_EQ(damaged.frame.rgba, reference_->rgba);

    // Written anew: the next start uses every one of them.
    Start again = start(folder.path(), std::string("program-store-") + damage.name + "-again");
    EXPECT_EQ(again.stats.loaded, programs_);
    EXPECT_EQ(again.stats.compiled, 0);
    EXPECT_EQ(again.frame.rgba, reference_->rgba);
}

INSTANTIATE_TEST_SUITE_P(Damages, ProgramStoreTest, ::testing::ValuesIn(kDamages),
                         [](const auto& p) { return std::string(p.param.name); });

// Without a folder of the user's own, programs are not kept in a shared
// temporary folder where anyone could leave a binary for the driver.
TEST(ProgramFolder, IsTheUsersCacheOrNone) {
    auto saved = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    auto xdg = saved("XDG_CACHE_HOME"), home = saved("HOME");
    setenv("XDG_CACHE_HOME", "/c", 1);
    EXPECT_EQ(ll::defaultProgramFolder(), "/c/learner-lane/programs");
    unsetenv("XDG_CACHE_HOME");
    setenv("HOME", "/h", 1);
    EXPECT_EQ(ll::defaultProgramFolder(), "/h/.cache/learner-lane/programs");
    unsetenv("HOME");
    EXPECT_EQ(ll::defaultProgramFolder(), "");
    for (auto& [name, value] : {std::pair{"XDG_CACHE_HOME", xdg}, std::pair{"HOME", home}})
        if (value) setenv(name, value->c_str(), 1);
}

}  // namespace
// 150 planted 4 MB files once were all read at start (743 MB): the folder is
// kept to its caps, newest first, links and temporaries go, and nothing is
// read until a program is linked.
TEST(ProgramFolder, IsKeptToItsCapsAndNothingIsReadAhead) {
    TempDir dir;
    const std::string folder = dir.path() + "/programs";
    fs::create_directories(folder);
    auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 40; ++i) {
        std::string name = folder + "/planted-" + std::to_string(i) + ".bin";
        std::ofstream(name, std::ios::binary) << std::string(600u << 10, 'x');
        fs::last_write_time(name, now - std::chrono::minutes(40 - i));  // planted-39 is newest
    }
    std::ofstream(folder + "/huge.bin", std::ios::binary) << std::string((4u << 20) + 1, 'x');
    fs::create_symlink(dir.path() + "/elsewhere", folder + "/ui.bin");
    fs::create_symlink(dir.path() + "/elsewhere", folder + "/sky.bin.tmp-1");
    EXPECT_TRUE(ll::readProgramFiles(folder).empty());
    std::uintmax_t bytes = 0;
    std::size_t count = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        EXPECT_FALSE(e.is_symlink()) << e.path();
        ++count;
        bytes += e.file_size();
    }
    EXPECT_LE(count, 32u);
    EXPECT_LE(bytes, 16u << 20);
    EXPECT_TRUE(fs::exists(folder + "/planted-39.bin"));
    EXPECT_FALSE(fs::exists(folder + "/planted-0.bin"));
    EXPECT_FALSE(fs::exists(folder + "/huge.bin"));
}

}  // namespace lltest
