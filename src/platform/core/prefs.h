// The preference store: 32-bit integers under text keys, kept across runs.
//
// Backed by one SQLite table; every write is committed (and synced to disk)
// before the call returns, so a crash never loses or half-writes a value.
// An in-memory store serves tests.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ll {

class Prefs {
  public:
    // Opens (creating when needed) the store at `file`; ":memory:" for an
    // in-memory store. A store that cannot be opened for writing (a full
    // disk, a read-only data folder) is read as it is, its values copied
    // into an in-memory store for the run; one that cannot be read at all
    // leaves an empty one. Either way the log says so.
    explicit Prefs(const std::string& file);
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    std::int32_t getInt(std::string_view key, std::int32_t defaultValue) const;
    std::int32_t getInt(std::string_view key) const { return getInt(key, 0); }
    // False when the value did not reach the file (it is kept in memory for
    // the run): reported through reportSaveFailure (platform/core/files.h).
    bool setInt(std::string_view key, std::int32_t value);
    // Whether values written reach the file.
    bool kept() const;
    bool hasKey(std::string_view key) const;
    std::map<std::string, std::int32_t> all() const;

  private:
    struct Db;
    std::unique_ptr<Db> db_;
};

// The running app's store.
Prefs& prefs();

}  // namespace ll
