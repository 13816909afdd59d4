#include "platform/core/prefs.h"

#include "platform/core/files.h"
#include "platform/core/log.h"

#include <sqlite3.h>

#include <cstdio>
#include <limits>
#include <vector>

namespace ll {

struct Prefs::Db {
    sqlite3* handle = nullptr;
    bool reportedBadRows = false;
    bool kept = true;  // false: an in-memory copy of a store that cannot be written
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* list = nullptr;

    ~Db() {
        sqlite3_finalize(get);
        sqlite3_finalize(put);
        sqlite3_finalize(list);
        if (handle) sqlite3_close(handle);
    }

    bool open(const std::string& file) {
        if (sqlite3_open(file.c_str(), &handle) != SQLITE_OK) return false;
        sqlite3_busy_timeout(handle, 2000);
        const char* schema =
            "PRAGMA journal_mode=WAL;"
            "PRAGMA synchronous=FULL;"
            "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY, value INTEGER NOT NULL);";
        if (sqlite3_exec(handle, schema, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
        return sqlite3_prepare_v2(handle, "SELECT value FROM prefs WHERE key = ?1", -1, &get,
                                  nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(handle,
                                  "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
                                  "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                  -1, &put, nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(handle, "SELECT key, value FROM prefs ORDER BY key", -1, &list,
                                  nullptr) == SQLITE_OK;
    }
};

namespace {

// The rows of a store that cannot be opened for writing, read as they are:
// first as a reader would (seeing a write-ahead log), then taking the main
// file alone (a read-only folder where the log's index cannot be made).
std::vector<std::pair<std::string, sqlite3_int64>> readOnlyRows(const std::string& file) {
    std::vector<std::pair<std::string, sqlite3_int64>> rows;
    for (const char* mode : {"?mode=ro", "?mode=ro&immutable=1"}) {
        sqlite3* h = nullptr;
        std::string uri = "file:";
        for (char c : file) {
            if (c == '?' || c == '#' || c == '%') {
                char buf[4];
                std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
                uri += buf;
            } else {
                uri += c;
            }
        }
        uri += mode;
        bool ok = sqlite3_open_v2(uri.c_str(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                  nullptr) == SQLITE_OK;
        sqlite3_stmt* st = nullptr;
        ok = ok && sqlite3_prepare_v2(h, "SELECT key, value FROM prefs", -1, &st, nullptr) ==
                       SQLITE_OK;
        int rc = SQLITE_DONE;
        while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (sqlite3_column_type(st, 0) != SQLITE_TEXT ||
                sqlite3_column_type(st, 1) != SQLITE_INTEGER)
                continue;
            const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            rows.emplace_back(std::string(key, static_cast<std::size_t>(sqlite3_column_bytes(st, 0))),
                              sqlite3_column_int64(st, 1));
        }
        sqlite3_finalize(st);
        if (h) sqlite3_close(h);
        if (ok && rc == SQLITE_DONE) return rows;
        rows.clear();
    }
    return rows;
}

}  // namespace

Prefs::Prefs(const std::string& file) : db_(std::make_unique<Db>()) {
    if (db_->open(file)) return;
    std::string why = db_->handle ? sqlite3_errmsg(db_->handle) : "out of memory";
    auto rows = file == ":memory:" ? decltype(readOnlyRows(file)){} : readOnlyRows(file);
    db_ = std::make_unique<Db>();
    db_->open(":memory:");
    db_->kept = false;
    for (const auto& [key, value] : rows) {
        sqlite3_reset(db_->put);
        sqlite3_bind_text(db_->put, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(db_->put, 2, value);
        sqlite3_step(db_->put);
        sqlite3_reset(db_->put);
    }
    logError("Preferences: cannot open " + file + " for writing (" + why + "); " +
             (rows.empty() ? std::string("no stored value could be read")
                           : std::to_string(rows.size()) + " stored values were read") +
             ", and settings of this run will not be kept");
    reportSaveFailure(file, why);
}

bool Prefs::kept() const {
    return db_->kept;
}

Prefs::~Prefs() = default;

// The store may have been written by another tool: only an INTEGER within 32
// bits is a value; anything else (NULL, text, a real, a blob, a wider
// integer) reads as absent.
static std::optional<std::int32_t> int32Column(sqlite3_stmt* st, int column) {
    if (sqlite3_column_type(st, column) != SQLITE_INTEGER) return std::nullopt;
    sqlite3_int64 v = sqlite3_column_int64(st, column);
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

static std::optional<std::int32_t> readValue(sqlite3_stmt* st, std::string_view key) {
    sqlite3_reset(st);
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    std::optional<std::int32_t> out;
    if (sqlite3_step(st) == SQLITE_ROW) out = int32Column(st, 0);
    sqlite3_reset(st);
    return out;
}

std::int32_t Prefs::getInt(std::string_view key, std::int32_t defaultValue) const {
    return readValue(db_->get, key).value_or(defaultValue);
}

bool Prefs::hasKey(std::string_view key) const {
    return readValue(db_->get, key).has_value();
}

bool Prefs::setInt(std::string_view key, std::int32_t value) {
    auto* st = db_->put;
    sqlite3_reset(st);
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, value);
    bool written = sqlite3_step(st) == SQLITE_DONE;
    std::string why = written ? std::string() : sqlite3_errmsg(db_->handle);
    sqlite3_reset(st);
    if (!written) reportSaveFailure("the preferences", why);
    if (!db_->kept) reportSaveFailure("the preferences", "the store is read only for this run");
    return written && db_->kept;
}

std::map<std::string, std::int32_t> Prefs::all() const {
    std::map<std::string, std::int32_t> out;
    auto* st = db_->list;
    sqlite3_reset(st);
    std::size_t bad = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        auto value = int32Column(st, 1);
        if (sqlite3_column_type(st, 0) != SQLITE_TEXT || !value) {
            ++bad;
            continue;
        }
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        out[std::string(key, static_cast<std::size_t>(sqlite3_column_bytes(st, 0)))] = *value;
    }
    sqlite3_reset(st);
    if (bad > 0 && !db_->reportedBadRows) {
        db_->reportedBadRows = true;
        logWarning("Preferences: " + std::to_string(bad) +
                   " stored rows are not a text key with a 32-bit whole number; they are "
                   "skipped");
    }
    return out;
}

}  // namespace ll
