#include "platform/core/prefs.h"

#include "platform/core/log.h"

#include <sqlite3.h>

#include <limits>

namespace ll {

struct Prefs::Db {
    sqlite3* handle = nullptr;
    bool reportedBadRows = false;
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

Prefs::Prefs(const std::string& file) : db_(std::make_unique<Db>()) {
    if (!db_->open(file)) {
        logError("Preferences: cannot open " + file + " (" +
                 (db_->handle ? sqlite3_errmsg(db_->handle) : "out of memory") +
                 "); settings of this run will not be kept");
        db_ = std::make_unique<Db>();
        db_->open(":memory:");
    }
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

void Prefs::setInt(std::string_view key, std::int32_t value) {
    auto* st = db_->put;
    sqlite3_reset(st);
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, value);
    if (sqlite3_step(st) != SQLITE_DONE)
        logError(std::string("Preferences: write failed: ") + sqlite3_errmsg(db_->handle));
    sqlite3_reset(st);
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
