// The command line: its options, the help text the manual page is made of,
// and where a program finds the assets it was installed with.
#include "platform/core/asset_dirs.h"
#include "platform/core/settings.h"
#include "players/common/player.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

TEST(CommandLine, VersionHelpAndBadArguments) {
    std::string error;
    auto v = ll::parseArgs({"--version"}, &error);
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->version);
    EXPECT_FALSE(v->help);
    EXPECT_TRUE(
        std::regex_match(ll::version(), std::regex("learner-lane [0-9]+\\.[0-9]+\\.[0-9]+\n")));

    auto h = ll::parseArgs({"-h"}, &error);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->help);

    auto d = ll::parseArgs({"--drive", "--assets", "/some/where"}, &error);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->headless);
    EXPECT_EQ(d->assetDir, "/some/where");

    EXPECT_FALSE(ll::parseArgs({"--assets"}, &error));
    EXPECT_EQ(error, "--assets needs a value");
    EXPECT_FALSE(ll::parseArgs({"--versoin"}, &error));
    EXPECT_EQ(error, "unknown argument --versoin");
}

// The manual page is made from the help, so every setting must be there
// with a line of its own that says what it is for.
TEST(CommandLine, HelpDescribesEverySettingAndEveryOption) {
    std::string help = ll::usage();
    for (const auto& key : ll::Settings::knownKeys()) {
        SCOPED_TRACE(key);
        std::regex line("\n  " + std::regex_replace(key, std::regex("\\."), "\\.") +
                        "( +|\n +)[a-z]");
        EXPECT_TRUE(std::regex_search(help, line));
    }
    for (const char* option :
         {"--drive", "--headless", "--window", "--data-dir", "--settings", "--assets", "--prefs",
          "--frames", "--screenshot", "--help", "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // Sections the manual page turns into its own.
    for (const char* section : {"\nOptions:\n", "\nSettings:\n", "\nEnvironment:\n", "\nFiles:\n"})
        EXPECT_NE(help.find(section), std::string::npos) << section;
    // Lines fit a terminal.
    std::istringstream in(help);
    for (std::string l; std::getline(in, l);) EXPECT_LE(l.size(), 80u) << l;
}

TEST(AssetDirs, AnInstalledProgramFindsTheAssetsBesideItsBinFolder) {
    lltest::TempDir root;
    fs::path prefix = fs::path(root.path()) / "usr";
    fs::create_directories(prefix / "bin");
    std::string program = (prefix / "bin" / "learner-lane").string();
    // An empty or partial folder is not an installation.
    fs::create_directories(prefix / "share" / "learner-lane");
    EXPECT_EQ(ll::installedAssetDir(program), "");
    fs::create_directories(prefix / "share" / "learner-lane" / "scenes");
    EXPECT_EQ(ll::installedAssetDir(program), (prefix / "share" / "learner-lane").string());
}

TEST(AssetDirs, AProgramOfTheBuildTreeUsesTheSourceTreeAndTheBuiltArt) {
    EXPECT_EQ(ll::builtInAssetDir(), LL_DEFAULT_ASSET_DIR);
    EXPECT_EQ(ll::builtInArtDir(), LL_ART_DIR);
    EXPECT_TRUE(fs::is_directory(fs::path(ll::builtInAssetDir()) / "scenes"));
}
