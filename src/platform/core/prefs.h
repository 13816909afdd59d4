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
    // in-memory store. On a store that cannot be opened the app still runs on
    // an in-memory store and says so in the log.
    explicit Prefs(const std::string& file);
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    std::int32_t getInt(std::string_view key, std::int32_t defaultValue) const;
    std::int32_t getInt(std::string_view key) const { return getInt(key, 0); }
    void setInt(std::string_view key, std::int32_t value);
    bool hasKey(std::string_view key) const;
    std::map<std::string, std::int32_t> all() const;

  private:
    struct Db;
    std::unique_ptr<Db> db_;
};

// The running app's store.
Prefs& prefs();

}  // namespace ll
