// Records: lists of small JSON documents the app keeps across runs, in the
// preference database beside the preferences (its own tables, no file of
// its own).
//
// A list is a table named after it (lower-case letters, digits and '_',
// starting with a letter; the app names its lists in code). Each record has
// an id that grows with every append, the time it was written, an optional
// key (unique in its list: a keyed record replaces the one it names) and
// its document. Every write is one transaction, committed and synced
// before it returns: a crash, even a kill in the middle of a write, leaves
// the list as it was before the write or as it is after it, never between.
//
// What is read back is checked: a row that is not a record of ours (written
// by another tool, say) is skipped with one log line per list.
#pragma once

#include "platform/core/json.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ll {

struct Record {
    std::int64_t id = 0;
    std::int64_t at = 0;  // seconds since 1970 (UTC) when it was written
    std::string key;      // empty for a record without one
    Json value;
};

class Records {
  public:
    // Opens (creating when needed) the database at `file`, ":memory:" for
    // one that lasts as long as this object. A database that cannot be
    // opened leaves an in-memory one, with a log line.
    explicit Records(const std::string& file);
    ~Records();
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;

    // A document is at most this long as JSON text.
    static constexpr std::size_t kMaxRecordBytes = 256 * 1024;

    // Adds a record at the end of `list`: its id, or 0 when it could not be
    // kept (logged).
    std::int64_t append(std::string_view list, const Json& value);
    // Writes the record under `key`, replacing the one there: false when it
    // could not be kept (logged).
    bool put(std::string_view list, std::string_view key, const Json& value);
    // Takes away the record under `key`; false when it could not (logged),
    // true also when there was none.
    bool remove(std::string_view list, std::string_view key);
    // The last `count` records of `list` in the order they were written.
    std::vector<Record> newest(std::string_view list, std::size_t count) const;
    // Every record of `list` in the order they were written.
    std::vector<Record> all(std::string_view list) const;
    // The record under `key`, if there is one.
    std::optional<Record> find(std::string_view list, std::string_view key) const;

    // False for a store that could not be opened for writing: what it held is
    // read (a copy in memory), and every write is reported and answers a failure.
    bool kept() const;

    // Whether `name` may name a list.
    static bool validListName(std::string_view name);

  private:
    bool written(std::string_view list) const;  // a write done: false when not kept (reported)
    struct Db;
    std::unique_ptr<Db> db_;
};

// The running app's records.
Records& records();

}  // namespace ll
