#include "platform/core/records.h"

#include "platform/core/files.h"
#include "platform/core/log.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <limits>
#include <map>
#include <set>

namespace ll {

namespace {

struct Statement {
    sqlite3_stmt* st = nullptr;
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(st); }
};

// A record's document as stored: a JSON object or array no longer than the
// bound, read without comments.
std::optional<Json> document(sqlite3_stmt* st, int column) {
    if (sqlite3_column_type(st, column) != SQLITE_TEXT) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    const auto n = static_cast<std::size_t>(sqlite3_column_bytes(st, column));
    if (!text || n > Records::kMaxRecordBytes) return std::nullopt;
    auto j = parseJson(std::string_view(text, n), nullptr, false);
    if (!j || !(j->is_object() || j->is_array())) return std::nullopt;
    return j;
}

}  // namespace

struct Records::Db {
    sqlite3* handle = nullptr;
    bool kept = true;  // false: a copy in memory of a store that cannot be written
    std::set<std::string, std::less<>> ready;  // lists whose table exists
    mutable std::set<std::string, std::less<>> reportedBadRows;

    ~Db() {
        if (handle) sqlite3_close(handle);
    }

    bool open(const std::string& file) {
        if (sqlite3_open(file.c_str(), &handle) != SQLITE_OK) return false;
        sqlite3_busy_timeout(handle, 2000);
        return sqlite3_exec(handle,
                            "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                            "SELECT count(*) FROM sqlite_master;",
                            nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // A store that cannot be opened for writing (a read-only data folder,
    // where the write-ahead log cannot be made): its lists copied into
    // memory, read first as a reader would, then from the main file alone.
    bool openCopy(const std::string& file) {
        std::string path;
        for (char c : file) {
            if (c == '?' || c == '#' || c == '%') {
                char buf[4];
                std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
                path += buf;
            } else {
                path += c;
            }
        }
        for (const char* mode : {"?mode=ro", "?mode=ro&immutable=1"}) {
            sqlite3* source = nullptr;
            const std::string uri = "file:" + path + mode;
            bool ok = sqlite3_open_v2(uri.c_str(), &source, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                      nullptr) == SQLITE_OK &&
                      sqlite3_open(":memory:", &handle) == SQLITE_OK;
            if (ok) {
                sqlite3_backup* copy = sqlite3_backup_init(handle, "main", source, "main");
                ok = copy && sqlite3_backup_step(copy, -1) == SQLITE_DONE;
                if (copy) sqlite3_backup_finish(copy);
            }
            if (source) sqlite3_close(source);
            if (ok) {
                kept = false;
                return true;
            }
            if (handle) sqlite3_close(handle);
            handle = nullptr;
        }
        return false;
    }

    std::string error() const { return handle ? sqlite3_errmsg(handle) : "no database"; }

    // The list's table, made on first use. Its name has passed validListName.
    bool table(std::string_view list) {
        if (ready.count(list)) return true;
        const std::string name(list);
        const std::string sql = "CREATE TABLE IF NOT EXISTS \"" + name +
                                "\" (id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL, "
                                "key TEXT UNIQUE, body TEXT NOT NULL);";
        if (sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            logError("Records: cannot make the list " + name + " (" + error() + ")");
            return false;
        }
        ready.insert(name);
        return true;
    }

    bool prepare(Statement& s, const std::string& sql) const {
        return sqlite3_prepare_v2(handle, sql.c_str(), -1, &s.st, nullptr) == SQLITE_OK;
    }
};

Records::Records(const std::string& file) : db_(std::make_unique<Db>()) {
    if (db_->open(file)) return;
    const std::string why = db_->error();
    db_ = std::make_unique<Db>();
    if (file != ":memory:" && db_->openCopy(file)) {
        logError("Records: cannot open " + file + " for writing (" + why +
                 "); what it holds is read, and what is kept in this run is lost when it ends");
    } else {
        logError("Records: cannot open " + file + " (" + why +
                 "); what is kept in this run is lost when it ends");
        db_ = std::make_unique<Db>();
        db_->open(":memory:");
        db_->kept = false;
    }
    reportSaveFailure(file, why);
}

bool Records::kept() const {
    return db_->kept;
}

bool Records::written(std::string_view list) const {
    if (db_->kept) return true;
    reportSaveFailure("the list " + std::string(list), "the store is read only for this run");
    return false;
}

Records::~Records() = default;

bool Records::validListName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.rfind("sqlite", 0) == 0 || name == "prefs")
        return false;
    if (!(name[0] >= 'a' && name[0] <= 'z')) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

namespace {

bool usable(std::string_view list, const char* what) {
    if (Records::validListName(list)) return true;
    logError(std::string("Records: ") + what + ": '" + std::string(list) +
             "' is no list name (lower-case letters, digits and _)");
    return false;
}

std::optional<std::string> body(const Json& value) {
    std::string text = dumpJson(value);
    if (text.size() > Records::kMaxRecordBytes) {
        logError("Records: a record of " + std::to_string(text.size()) +
                 " bytes is over the bound and is not kept");
        return std::nullopt;
    }
    return text;
}

}  // namespace

std::int64_t Records::append(std::string_view list, const Json& value) {
    if (!usable(list, "append") || !db_->table(list)) return 0;
    auto text = body(value);
    if (!text) return 0;
    Statement s;
    if (!db_->prepare(
            s, "INSERT INTO \"" + std::string(list) + "\" (at, key, body) VALUES (?1, NULL, ?2)")) {
        logError("Records: cannot add to " + std::string(list) + " (" + db_->error() + ")");
        return 0;
    }
    sqlite3_bind_int64(s.st, 1, static_cast<sqlite3_int64>(std::time(nullptr)));
    sqlite3_bind_text(s.st, 2, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s.st) != SQLITE_DONE) {
        reportSaveFailure("the list " + std::string(list), db_->error());
        return 0;
    }
    const std::int64_t id = sqlite3_last_insert_rowid(db_->handle);
    return written(list) ? id : 0;
}

bool Records::put(std::string_view list, std::string_view key, const Json& value) {
    if (!usable(list, "put") || !db_->table(list)) return false;
    auto text = body(value);
    if (!text) return false;
    Statement s;
    if (!db_->prepare(s, "INSERT INTO \"" + std::string(list) +
                             "\" (at, key, body) VALUES (?1, ?2, ?3) ON CONFLICT(key) DO UPDATE "
                             "SET at = excluded.at, body = excluded.body")) {
        logError("Records: cannot write to " + std::string(list) + " (" + db_->error() + ")");
        return false;
    }
    sqlite3_bind_int64(s.st, 1, static_cast<sqlite3_int64>(std::time(nullptr)));
    sqlite3_bind_text(s.st, 2, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s.st, 3, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s.st) != SQLITE_DONE) {
        reportSaveFailure("the list " + std::string(list), db_->error());
        return false;
    }
    return written(list);
}

bool Records::remove(std::string_view list, std::string_view key) {
    if (!usable(list, "remove") || !db_->table(list)) return false;
    Statement s;
    if (!db_->prepare(s, "DELETE FROM \"" + std::string(list) + "\" WHERE key = ?1")) {
        logError("Records: cannot take from " + std::string(list) + " (" + db_->error() + ")");
        return false;
    }
    sqlite3_bind_text(s.st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s.st) != SQLITE_DONE) {
        reportSaveFailure("the list " + std::string(list), db_->error());
        return false;
    }
    return written(list);
}

std::vector<Record> Records::newest(std::string_view list, std::size_t count) const {
    std::vector<Record> out;
    if (!usable(list, "read") || !db_->table(list) || count == 0) return out;
    Statement s;
    // The newest first, then turned round.
    if (!db_->prepare(s, "SELECT id, at, key, body FROM \"" + std::string(list) +
                             "\" ORDER BY id DESC LIMIT ?1")) {
        logError("Records: cannot read " + std::string(list) + " (" + db_->error() + ")");
        return out;
    }
    const auto limit = count > static_cast<std::size_t>(std::numeric_limits<int>::max())
                           ? std::numeric_limits<int>::max()
                           : static_cast<int>(count);
    sqlite3_bind_int(s.st, 1, limit);
    std::size_t bad = 0;
    while (sqlite3_step(s.st) == SQLITE_ROW) {
        auto value = document(s.st, 3);
        if (!value || sqlite3_column_type(s.st, 0) != SQLITE_INTEGER) {
            ++bad;
            continue;
        }
        Record r;
        r.id = sqlite3_column_int64(s.st, 0);
        r.at = sqlite3_column_type(s.st, 1) == SQLITE_INTEGER ? sqlite3_column_int64(s.st, 1) : 0;
        if (sqlite3_column_type(s.st, 2) == SQLITE_TEXT)
            r.key.assign(reinterpret_cast<const char*>(sqlite3_column_text(s.st, 2)),
                         static_cast<std::size_t>(sqlite3_column_bytes(s.st, 2)));
        r.value = std::move(*value);
        out.push_back(std::move(r));
    }
    if (bad > 0 && db_->reportedBadRows.insert(std::string(list)).second)
        logWarning("Records: " + std::to_string(bad) + " rows of " + std::string(list) +
                   " are not records of this app; they are skipped");
    return {out.rbegin(), out.rend()};
}

std::optional<Record> Records::find(std::string_view list, std::string_view key) const {
    if (!usable(list, "read") || !db_->table(list)) return std::nullopt;
    Statement s;
    if (!db_->prepare(s, "SELECT id, at, body FROM \"" + std::string(list) + "\" WHERE key = ?1")) {
        logError("Records: cannot read " + std::string(list) + " (" + db_->error() + ")");
        return std::nullopt;
    }
    sqlite3_bind_text(s.st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s.st) != SQLITE_ROW) return std::nullopt;
    auto value = document(s.st, 2);
    if (!value) return std::nullopt;
    return Record{sqlite3_column_int64(s.st, 0), sqlite3_column_int64(s.st, 1), std::string(key),
                  std::move(*value)};
}

std::vector<Record> Records::all(std::string_view list) const {
    return newest(list, std::numeric_limits<std::size_t>::max());
}

}  // namespace ll
