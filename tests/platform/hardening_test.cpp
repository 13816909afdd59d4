// What other tools or a crash may leave in the data folder, scripts that
// throw, and driver commands with absurd values: the app keeps running and
// says what it refused.
#include "platform/app/engine.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"
#include "platform/core/script.h"
#include "platform/core/utf8.h"
#include "platform/ui/widgets.h"
#include "players/common/driver.h"
#include "players/headless/headless.h"
#include "support/test_app.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>

using ll::Json;

namespace {

void sql(const std::string& file, const std::string& statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &err), SQLITE_OK)
        << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

std::size_t linesContaining(const std::string& part) {
    std::size_t n = 0;
    for (auto& l : ll::log().linesSince(0))
        if (l.text.find(part) != std::string::npos) ++n;
    return n;
}

}  // namespace

// Another tool's table: no NOT NULL, any types.
TEST(Prefs, RowsThatAreNotTextToInt32AreSkippedWithOneLogLine) {
    lltest::TempDir dir;
    std::string file = dir.path() + "/prefs.sqlite";
    sql(file,
        "CREATE TABLE prefs (key TEXT PRIMARY KEY, value INTEGER);"
        "INSERT INTO prefs VALUES (NULL, 5), ('nullValue', NULL), ('text', 'seven'),"
        " ('real', 1.5), ('wide', 1099511627776), ('low', -2147483649), ('blob', x'00ff'),"
        " ('max', 2147483647), ('min', -2147483648), ('LevelCompleted', 4);"
        // A number key becomes text in a TEXT column; a blob stays a blob.
        "INSERT INTO prefs VALUES (42, 1), (x'6b', 2);");
    ll::log().clear();
    ll::Prefs p(file);
    auto all = p.all();
    EXPECT_EQ(
        all, (std::map<std::string, std::int32_t>{
                 {"42", 1}, {"LevelCompleted", 4}, {"max", 2147483647}, {"min", -2147483647 - 1}}));
    p.all();
    EXPECT_EQ(linesContaining("Preferences: 8 stored rows"), 1u);
    for (const char* absent : {"nullValue", "text", "real", "wide", "low", "blob"}) {
        EXPECT_FALSE(p.hasKey(absent)) << absent;
        EXPECT_EQ(p.getInt(absent, 77), 77) << absent;
    }
    // A bad row is overwritten by a good write.
    p.setInt("wide", 3);
    EXPECT_EQ(p.getInt("wide"), 3);
}

TEST(Prefs, TheDriverListsOnlyGoodRowsOfAStoreWrittenElsewhere) {
    lltest::TempDir dir;
    sql(dir.path() + "/prefs.sqlite",
        "CREATE TABLE prefs (key TEXT PRIMARY KEY, value INTEGER);"
        "INSERT INTO prefs VALUES (NULL, 1), ('Rated', NULL), ('k\xff', 3), ('LevelCompleted', "
        "2);");
    lltest::TestApp app(lltest::AppOptions{.dataDir = dir.path()});
    std::string line = app.driver->answerLine(R"({"cmd":"prefs"})");
    EXPECT_TRUE(ll::isValidUtf8(line));
    auto prefs = ll::parseJson(line)->at("prefs");
    EXPECT_EQ(prefs["LevelCompleted"], 2);
    EXPECT_FALSE(prefs.contains("Rated"));
}

namespace {

void touch(const std::string& path, std::chrono::seconds age = std::chrono::seconds(0)) {
    ll::writeFileAtomically(path, "partial");
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
}

pid_t deadPid() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

}  // namespace

TEST(Files, StaleTemporaryFilesOfTheDataFolderGoAtStart) {
    lltest::TempDir dir;
    const std::string d = dir.path() + "/";
    std::string dead = std::to_string(deadPid());
    std::string parent = std::to_string(getppid());  // runs, like another instance would
    struct Case {
        std::string name;
        std::chrono::seconds age;
        bool stays;
    } cases[] = {
        {"DATA.json.tmp-" + dead, std::chrono::seconds(0), false},
        {"vehdata.json.tmp-" + dead, std::chrono::seconds(0), false},
        {"DATA.json.tmp-" + parent, std::chrono::seconds(0), true},  // may be mid-write
        {"DATA.json.tmp-" + parent, std::chrono::hours(2), false},   // no write takes that long
        {"notes.tmp-x1", std::chrono::hours(2), true},               // not one of ours
        {"DATA.json.tmp-", std::chrono::hours(2), true},
        {"DATA.json", std::chrono::hours(2), true},
    };
    for (auto& c : cases) {
        std::string name = c.name;
        if (c.age > std::chrono::seconds(0) && name.find(parent) != std::string::npos)
            name = "vehdata.json.tmp-" + parent;  // a second file of that pid
        c.name = name;
        touch(d + c.name, c.age);
    }
    ll::log().clear();
    ll::Files files(dir.path());
    for (auto& c : cases) EXPECT_EQ(std::filesystem::exists(d + c.name), c.stays) << c.name;
    EXPECT_EQ(linesContaining("removed 3 temporary files"), 1u);
}

namespace {

// Throws from the hook named by `when`.
class Thrower : public ll::Script {
  public:
    std::string when;
    int updates = 0;
    Json parsed;
    void onStart() override {
        if (when == "start") throw std::runtime_error("start broke");
    }
    void onUpdate() override {
        ++updates;
        if (when == "update") throw std::out_of_range("update broke");
        if (when == "json") parsed = Json::parse("{");
    }
    static void bind(ll::ClassBuilder<Thrower>& b) { b.field("when", &Thrower::when); }
};

struct ThrowCase {
    const char* when;
    const char* message;
};

class ThrowingScript : public ::testing::TestWithParam<ThrowCase> {};

}  // namespace

TEST_P(ThrowingScript, StopsOnlyItsHookAndTheDriverSaysSo) {
    static bool registered = false;
    if (!registered) ll::registerClass<Thrower>("Thrower");
    registered = true;
    lltest::TempDir dir;
    std::filesystem::create_directories(dir.path() + "/scenes");
    ll::writeFileAtomically(
        dir.path() + "/scenes/T.json",
        std::string(R"({"objects":[{"name":"Bad","components":[{"type":"Thrower","when":")") +
            GetParam().when + R"("}]}, {"name":"Good","components":[{"type":"Thrower"}]}]})");
    ll::EngineOptions o;
    o.dataDir = dir.path();
    o.prefsFile = ":memory:";
    o.assetDir = dir.path();
    ll::Engine engine(std::move(o));
    ASSERT_TRUE(engine.start("T"));
    ll::Driver driver(engine);
    Json answer = driver.handle({{"cmd", "step"}, {"frames", 3}});
    EXPECT_FALSE(answer["ok"].get<bool>());
    std::string error = answer.value("error", "");
    EXPECT_NE(error.find("Thrower on Bad"), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
    EXPECT_EQ(error.find("bad command"), std::string::npos) << error;
    // The other script ran every frame, and the app goes on.
    auto* good = engine.scenes().findPath("Good")->getComponent<Thrower>();
    EXPECT_EQ(good->updates, 3);
    EXPECT_TRUE(driver.handle({{"cmd", "scene"}})["ok"].get<bool>());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThrowingScript,
    ::testing::Values(ThrowCase{"start", "started hook stopped on an error: start broke"},
                      ThrowCase{"update", "frame hook stopped on an error: update broke"},
                      ThrowCase{"json", "parse error"}),
    [](const auto& p) { return std::string(p.param.when); });

namespace {

struct Refused {
    const char* name;
    const char* line;
    const char* error;
};

class DriverRefuses : public ::testing::TestWithParam<Refused> {};

}  // namespace

TEST_P(DriverRefuses, AbsurdNumbersWithAnErrorAnswer) {
    lltest::TestApp app(lltest::AppOptions{.memoryPrefs = true});
    Json answer = app.driver->handleLine(GetParam().line);
    EXPECT_FALSE(answer["ok"].get<bool>()) << answer.dump();
    EXPECT_NE(answer.value("error", "").find(GetParam().error), std::string::npos) << answer.dump();
    EXPECT_EQ(app.engine->prefs().all().count("k"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DriverRefuses,
    ::testing::Values(
        Refused{"negative_frames", R"({"cmd":"step","frames":-1})",
                "\"frames\" must be a whole number"},
        Refused{"fractional_frames", R"({"cmd":"step","frames":1.5})", "whole number"},
        Refused{"text_frames", R"({"cmd":"step","frames":"10"})", "whole number"},
        Refused{"huge_frames", R"({"cmd":"step","frames":18446744073709551615})",
                "from 0 to 216000"},
        Refused{"negative_wait", R"({"cmd":"wait","seconds":-0.5})",
                "\"seconds\" must be a number"},
        Refused{"huge_wait", R"({"cmd":"wait","seconds":1e300})", "from 0 to 3600"},
        Refused{"text_wait", R"({"cmd":"wait","seconds":"5"})", "must be a number"},
        Refused{"overflowing_wait", R"({"cmd":"wait","seconds":1e999})", "not a JSON object"},
        Refused{"negative_since", R"({"cmd":"log","since":-1})",
                "\"since\" must be a whole number"},
        Refused{"future_since", R"({"cmd":"log","since":99999999})", "\"since\" must be"},
        Refused{"pref_above_int32", R"({"cmd":"setPref","key":"k","value":2147483648})",
                "from -2147483648 to 2147483647"},
        Refused{"pref_below_int32", R"({"cmd":"setPref","key":"k","value":-2147483649})",
                "whole number"},
        Refused{"pref_uint64", R"({"cmd":"setPref","key":"k","value":18446744073709551615})",
                "whole number"},
        Refused{"pref_fraction", R"({"cmd":"setPref","key":"k","value":0.5})", "whole number"},
        Refused{"pref_missing", R"({"cmd":"setPref","key":"k"})", "\"value\" is required"},
        Refused{"invalid_utf8", "{\"cmd\":\"find\",\"name\":\"\xff\"}",
                "not a JSON object: line 1"},
        Refused{"deep_line",
                "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
                "nested deeper"},
        Refused{"not_object", R"([1,2])", "not a JSON object"},
        // 1e308 reads as infinity in a float: the position then read null.
        Refused{"place_far", R"({"cmd":"place","path":"Canvas","position":[1e308,0,0]})",
                "\"position\" must be [x, y, z], each from -10000 to 10000 metres"},
        Refused{"place_outside", R"({"cmd":"place","path":"Canvas","position":[0,0,10001]})",
                "from -10000 to 10000 metres"},
        Refused{"place_turned", R"({"cmd":"place","path":"Canvas","rotation":[0,1e39,0]})",
                "\"rotation\" must be [x, y, z], each from -36000 to 36000 degrees"},
        Refused{"place_fast", R"({"cmd":"place","path":"Canvas","velocity":[0,-1e300,0]})",
                "\"velocity\" must be [x, y, z], each from -1000 to 1000 metres a second"}),
    [](const auto& p) { return std::string(p.param.name); });

// A line of gigabytes without a newline once took its size twice over in
// memory: a line past the cap is answered with an error and dropped as it
// arrives, and the next line is read as usual.
TEST(Driver, ALineTooLongIsAnsweredWithAnErrorAndTheNextOneRuns) {
    lltest::TestApp app(lltest::AppOptions{.memoryPrefs = true});
    std::stringstream in;
    in << R"({"cmd":"scene","pad":")" << std::string(ll::Driver::kMaxLineBytes, 'x') << "\"}\n"
       << R"({"cmd":"scene"})" << "\n"
       << std::string(ll::Driver::kMaxLineBytes + 10, 'y');  // and no newline at the end
    std::stringstream out;
    ll::runDriverLoop(*app.driver, *app.engine, in, out);
    std::vector<Json> answers;
    for (std::string line; std::getline(out, line);) answers.push_back(Json::parse(line));
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0]["error"], "the line is longer than 1048576 bytes; it is not read");
    EXPECT_TRUE(answers[1]["ok"].get<bool>());
    EXPECT_FALSE(answers[2]["ok"].get<bool>());
    EXPECT_FALSE(app.driver->handleLine(std::string(ll::Driver::kMaxLineBytes + 1, ' '))["ok"]);
}

TEST(Driver, TakesInt32LimitsAndTheWholeRangeOfFrames) {
    lltest::TestApp app(lltest::AppOptions{.memoryPrefs = true});
    app.cmd({{"cmd", "setPref"}, {"key", "hi"}, {"value", 2147483647}});
    app.cmd({{"cmd", "setPref"}, {"key", "lo"}, {"value", -2147483647 - 1}});
    EXPECT_EQ(app.pref("hi"), 2147483647);
    EXPECT_EQ(app.pref("lo"), -2147483647 - 1);
    app.cmd({{"cmd", "step"}, {"frames", 0}});
    app.cmd({{"cmd", "wait"}, {"seconds", 0}});
    app.cmd({{"cmd", "log"}, {"since", ll::log().size()}});
}

TEST(Driver, AnswersAreValidUtf8WhateverTheTextHolds) {
    lltest::TestApp app(lltest::AppOptions{.memoryPrefs = true});
    app.goHome();
    auto* title = app.engine->scenes().findAll("Title").front()->getComponent<ll::Text>();
    ASSERT_NE(title, nullptr);
    title->text = "broken \xc3\x28 text \xff";
    ll::logInfo("answer body \xfe\xfe");
    for (std::string line : {R"({"cmd":"get","path":")" + title->object().path() + "\"}",
                             std::string(R"({"cmd":"log","since":0})")}) {
        std::string out = app.driver->answerLine(line);
        EXPECT_TRUE(ll::isValidUtf8(out)) << line;
        auto j = ll::parseJson(out);
        ASSERT_TRUE(j.has_value()) << out;
        EXPECT_TRUE(j->at("ok").get<bool>()) << out;
    }
}

TEST(Driver, LogSaysHowManyLinesWereDropped) {
    lltest::TestApp app(lltest::AppOptions{.memoryPrefs = true});
    for (std::size_t i = 0; i < ll::Log::kMaxLines + 40; ++i) ll::logInfo("filler");
    Json answer = app.cmd({{"cmd", "log"}, {"since", 0}});
    EXPECT_GE(answer["dropped"].get<std::size_t>(), 40u);
    EXPECT_EQ(answer["lines"].size() + answer["dropped"].get<std::size_t>(),
              answer["next"].get<std::size_t>());
    Json recent = app.cmd({{"cmd", "log"}, {"since", answer["next"]}});
    EXPECT_FALSE(recent.contains("dropped"));
}

TEST(Log, TheTerminalEchoShowsControlCharactersEscaped) {
    ll::Log log;
    log.setEcho(true);
    ::testing::internal::CaptureStderr();
    log.write(ll::LogLevel::Info, "answer: \x1b[2Jcleared");
    log.write(ll::LogLevel::Info, "plain \"quoted\" text");
    const std::string echoed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(echoed.find('\x1b'), std::string::npos) << "no escape sequence reaches the terminal";
    EXPECT_NE(echoed.find("\\x1B[2Jcleared"), std::string::npos) << echoed;
    EXPECT_NE(echoed.find("plain \"quoted\" text"), std::string::npos)
        << "ordinary lines unchanged";
    EXPECT_TRUE(log.contains("answer: \x1b[2Jcleared")) << "the kept line is the text itself";
}
