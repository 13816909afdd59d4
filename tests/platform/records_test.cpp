// Records kept beside the preferences: what is written comes back after the
// store is opened again, a kill in the middle of writing leaves only whole
// records, and rows that are not records of ours are passed over.
#include "platform/core/records.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"
#include "support/test_app.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

using ll::Json;
using ll::Records;

namespace {

std::string sqlValue(const std::string& file, const std::string& query) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

void sql(const std::string& file, const std::string& statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &err), SQLITE_OK)
        << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

// Whether a kept log line holds `part`.
bool logged(const std::string& part) {
    for (auto& l : ll::log().linesSince(0))
        if (l.text.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(Records, ListsKeepTheirOrderAndKeysAndComeBackAfterAReopen) {
    lltest::TempDir dir;
    const std::string file = dir.path() + "/prefs.sqlite";
    {
        ll::Prefs prefs(file);  // the same database, opened beside them
        prefs.setInt("LevelCompleted", 3);
        Records r(file);
        std::int64_t a = r.append("rounds", {{"n", 1}});
        std::int64_t b = r.append("rounds", {{"n", 2}});
        EXPECT_GT(a, 0);
        EXPECT_GT(b, a);
        EXPECT_TRUE(r.put("bookmarks", "q0001", Json::object()));
        EXPECT_TRUE(r.put("bookmarks", "q0002", {{"x", 1}}));
        EXPECT_TRUE(r.put("bookmarks", "q0001", {{"again", true}}));  // replaces
        EXPECT_TRUE(r.remove("bookmarks", "q0002"));
        EXPECT_TRUE(r.remove("bookmarks", "q0404"));  // none there: nothing to do
    }
    Records r(file);
    auto rounds = r.all("rounds");
    ASSERT_EQ(rounds.size(), 2u);
    EXPECT_EQ(rounds[0].value, (Json{{"n", 1}}));
    EXPECT_EQ(rounds[1].value, (Json{{"n", 2}}));
    EXPECT_GT(rounds[1].at, 1'600'000'000);
    auto last = r.newest("rounds", 1);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].value["n"], 2);
    auto marks = r.all("bookmarks");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].key, "q0001");
    EXPECT_EQ(marks[0].value, (Json{{"again", true}}));
    EXPECT_EQ(ll::Prefs(file).getInt("LevelCompleted"), 3);
    EXPECT_TRUE(r.all("never_written").empty());
}

// A list name becomes a table name: only the app's own plain names pass.
TEST(Records, AListNameIsNeverSql) {
    Records r(":memory:");
    ll::log().clear();
    for (const char* name : {"", "Rounds", "1st", "prefs", "sqlite_master", "rounds\"; DROP TABLE",
                             "a b", "bookmarks--"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Records::validListName(name));
        EXPECT_EQ(r.append(name, Json::object()), 0);
        EXPECT_FALSE(r.put(name, "k", Json::object()));
        EXPECT_TRUE(r.all(name).empty());
    }
    EXPECT_TRUE(logged("is no list name"));
    EXPECT_TRUE(Records::validListName("level_times2"));
}

TEST(Records, RowsAnotherToolWroteArePassedOver) {
    lltest::TempDir dir;
    const std::string file = dir.path() + "/prefs.sqlite";
    { Records(file).append("rounds", {{"good", 1}}); }
    sql(file,
        "INSERT INTO rounds (at, key, body) VALUES (1, NULL, 'not json'), (2, NULL, '7'), "
        "(3, NULL, x'00ff'), (4, NULL, '{\"good\":2}');"
        "INSERT INTO rounds (at, key, body) VALUES (5, NULL, '[' || replace(hex(zeroblob(300000)), "
        "'00', '1,') || '1]');");
    ll::log().clear();
    Records r(file);
    auto rows = r.all("rounds");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].value["good"], 1);
    EXPECT_EQ(rows[1].value["good"], 2);
    EXPECT_TRUE(logged("4 rows of rounds are not records of this app"));
    r.all("rounds");  // said once
    std::size_t said = 0;
    for (auto& l : ll::log().linesSince(0))
        if (l.text.find("not records of this app") != std::string::npos) ++said;
    EXPECT_EQ(said, 1u);
    // A record over the bound is refused, not cut.
    EXPECT_EQ(r.append("rounds", Json(std::string(Records::kMaxRecordBytes, 'x'))), 0);
}

// A process killed at any moment of its writes: the store opens, every
// record there is whole, and each write reported done is there.
TEST(Records, AKillMidWriteLeavesOnlyWholeRecords) {
    lltest::TempDir dir;
    const std::string file = dir.path() + "/prefs.sqlite";
    Json answers = Json::array();
    for (int i = 0; i < 200; ++i) answers.push_back({"q" + std::to_string(1000 + i), i % 2});
    std::int64_t confirmed = 0;
    for (int run = 0; run < 6; ++run) {
        int pipefd[2];
        ASSERT_EQ(pipe(pipefd), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipefd[0]);
            Records r(file);
            for (int n = 0;; ++n) {
                std::int64_t id = r.append("rounds", {{"n", n}, {"answers", answers}});
                // Tells the parent which writes returned: those must survive.
                if (id > 0 && write(pipefd[1], &id, sizeof id) != sizeof id) _exit(1);
            }
        }
        close(pipefd[1]);
        // The first write has returned (a loaded machine may take a while to
        // start the child); then the kill falls anywhere in the ones after.
        std::int64_t id = 0;
        ASSERT_EQ(read(pipefd[0], &id, sizeof id), static_cast<ssize_t>(sizeof id));
        confirmed = std::max(confirmed, id);
        std::this_thread::sleep_for(std::chrono::milliseconds(15 + run * 23));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        while (read(pipefd[0], &id, sizeof id) == sizeof id) confirmed = std::max(confirmed, id);
        close(pipefd[0]);

        ll::log().clear();
        Records r(file);
        auto rows = r.all("rounds");
        SCOPED_TRACE("run " + std::to_string(run) + ", " + std::to_string(rows.size()) + " rows");
        ASSERT_FALSE(rows.empty());
        EXPECT_GE(rows.back().id, confirmed);
        for (auto& row : rows) EXPECT_EQ(row.value["answers"], answers) << row.id;
        EXPECT_FALSE(logged("not records of this app"));
        EXPECT_EQ(sqlValue(file, "PRAGMA integrity_check"), "ok");
    }
}

// A store that cannot be written (a read-only data folder: here the
// write-ahead log cannot be made, as the tests run as root, whom
// permissions do not stop): what it holds is read, and a write says it
// was not kept.
TEST(Records, AStoreThatCannotBeWrittenIsReadAndItsWritesFail) {
    lltest::TempDir dir;
    const std::string file = dir.path() + "/prefs.sqlite";
    {
        Records r(file);
        ASSERT_GT(r.append("rounds", {{"n", 1}}), 0);
        ASSERT_TRUE(r.put("bookmarks", "q0001", Json::object()));
    }
    std::filesystem::create_directories(file + "-wal");
    std::filesystem::create_directories(file + "-shm");
    const std::uint64_t before = ll::saveFailures();
    Records r(file);
    EXPECT_FALSE(r.kept());
    ASSERT_EQ(r.all("rounds").size(), 1u);
    EXPECT_EQ(r.all("rounds")[0].value["n"], 1);
    EXPECT_TRUE(r.find("bookmarks", "q0001").has_value());
    EXPECT_EQ(r.append("rounds", {{"n", 2}}), 0);
    EXPECT_FALSE(r.put("bookmarks", "q0002", Json::object()));
    EXPECT_GT(ll::saveFailures(), before);
}
