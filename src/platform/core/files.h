// Files of the app: the persistent data folder and whole-file text reads and
// writes. A write goes to a temporary file in the same folder, is synced,
// then renamed over the target, so a crash leaves the old file or the new
// one, never half of either.
//
// The temporary file is "<target>.tmp-<pid>". One left by a process killed
// mid-write is removed when the folder is opened: when its process no
// longer runs, or when it is older than kStaleTemporaryAge (the pid may
// have been reused; no write takes that long).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ll {

// Why a read gave nothing.
enum class ReadFailure {
    None,
    Missing,         // no such file
    NotAFile,        // a folder, a FIFO, a device or a socket: never read (it may block)
    TooLarge,        // over the reader's cap
    Unreadable,      // no permission, an I/O error
};

class Files {
  public:
    static constexpr int kStaleTemporaryAge = 600;  // seconds

    // Creates the folder when needed and removes stale temporary files.
    explicit Files(std::string dataDir);
    // The folder's path, without a trailing '/'.
    const std::string& persistentDataPath() const { return dataDir_; }
    bool exists(const std::string& path) const;
    // Empty when the file cannot be read; `maxBytes` bounds what is read.
    std::optional<std::string> readText(const std::string& path,
                                        std::size_t maxBytes = 64u << 20,
                                        ReadFailure* why = nullptr) const;
    bool writeText(const std::string& path, const std::string& text) const;

  private:
    std::string dataDir_;
};

// Atomic whole-file write; false (errno kept) on failure.
bool writeFileAtomically(const std::string& path, const std::string& text);
// Removes the stale temporary files of a folder (see above); how many went.
int removeStaleTemporaries(const std::string& dir);
// What a user reads in a message: "does not exist", "is too large (at most 16 MB)", ...
std::string describe(ReadFailure why, std::size_t maxBytes);

// The whole file, at most `maxBytes`. Only a regular file is read, opened
// without waiting (a FIFO in a file's place would block the reader forever).
std::optional<std::string> readFile(const std::string& path, std::size_t maxBytes = 64u << 20,
                                    ReadFailure* why = nullptr);

Files& files();

// Saving failed (a full disk, a read-only data folder): the first failure of
// a run is one line at error level naming what and why; later ones are
// counted only. The engine shows the user a notice when the count grows.
void reportSaveFailure(const std::string& what, const std::string& why);
std::uint64_t saveFailures();

}  // namespace ll
