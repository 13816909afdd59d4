#include "platform/core/files.h"

#include "platform/core/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ll {

Files::Files(std::string dataDir) : dataDir_(std::move(dataDir)) {
    while (dataDir_.size() > 1 && dataDir_.back() == '/') dataDir_.pop_back();
    std::error_code ec;
    std::filesystem::create_directories(dataDir_, ec);
    if (ec) logError("Data folder " + dataDir_ + " cannot be created: " + ec.message());
    if (int n = removeStaleTemporaries(dataDir_); n > 0)
        logInfo("Data folder: removed " + std::to_string(n) +
                " temporary files left by an interrupted write");
}

namespace {

// The pid of a name "<file>.tmp-<digits>", or 0.
pid_t temporaryOwner(const std::string& name) {
    auto at = name.rfind(".tmp-");
    if (at == std::string::npos || at == 0) return 0;
    std::string digits = name.substr(at + 5);
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return static_cast<pid_t>(std::stol(digits));
}

bool processRuns(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

int removeStaleTemporaries(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    int removed = 0;
    auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        pid_t pid = temporaryOwner(it->path().filename().string());
        if (pid <= 0) continue;
        // A link (or anything but a file) under a temporary's name was never
        // made by a write of this app: it goes, whatever its age.
        if (it->is_symlink(fec) || !it->is_regular_file(fec)) {
            if (!it->is_directory(fec) && fs::remove(it->path(), fec)) ++removed;
            continue;
        }
        auto written = it->last_write_time(fec);
        if (fec) continue;
        bool old = now - written > std::chrono::seconds(Files::kStaleTemporaryAge);
        if (pid == ::getpid() && !old) continue;  // possibly being written by this process
        if (!old && pid != ::getpid() && processRuns(pid)) continue;
        if (fs::remove(it->path(), fec)) ++removed;
    }
    return removed;
}

bool Files::exists(const std::string& path) const {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::optional<std::string> Files::readText(const std::string& path, std::size_t maxBytes,
                                          ReadFailure* why) const {
    return readFile(path, maxBytes, why);
}

bool Files::writeText(const std::string& path, const std::string& text) const {
    if (writeFileAtomically(path, text)) return true;
    reportSaveFailure(path, std::strerror(errno));
    return false;
}

namespace {
std::atomic<std::uint64_t> gSaveFailures{0};
}

void reportSaveFailure(const std::string& what, const std::string& why) {
    if (gSaveFailures.fetch_add(1) == 0)
        logError("Cannot save " + what + " (" + why +
                 "); what changes from now on may not be kept, and the screen says so");
}

std::uint64_t saveFailures() {
    return gSaveFailures.load();
}

std::string describe(ReadFailure why, std::size_t maxBytes) {
    switch (why) {
        case ReadFailure::None:
            return "was read";
        case ReadFailure::Missing:
            return "does not exist";
        case ReadFailure::NotAFile:
            return "is not a regular file";
        case ReadFailure::TooLarge: {
            std::size_t kb = maxBytes >> 10;
            return "is too large (at most " +
                   (kb >= 1024 ? std::to_string(kb >> 10) + " MB" : std::to_string(kb) + " KB") +
                   ")";
        }
        case ReadFailure::Unreadable:
            return "cannot be read";
    }
    return "cannot be read";
}

std::optional<std::string> readFile(const std::string& path, std::size_t maxBytes,
                                    ReadFailure* why) {
    auto fail = [&](ReadFailure f) -> std::optional<std::string> {
        if (why) *why = f;
        return std::nullopt;
    };
    if (why) *why = ReadFailure::None;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fail(errno == ENOENT || errno == ENOTDIR ? ReadFailure::Missing
                            : errno == ENXIO                    ? ReadFailure::NotAFile
                                                                : ReadFailure::Unreadable);
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(ReadFailure::Unreadable);
    if (!S_ISREG(st.st_mode)) return fail(ReadFailure::NotAFile);
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return fail(ReadFailure::TooLarge);
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(ReadFailure::Unreadable);
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        // The file may grow while it is read.
        if (out.size() > maxBytes) return fail(ReadFailure::TooLarge);
    }
    return out;
}

bool writeFileAtomically(const std::string& path, const std::string& text) {
    std::string tmp = path + ".tmp-" + std::to_string(::getpid());
    // A new file of our own: never one that is there already, and never
    // through a link planted under the temporary's name (which would write
    // elsewhere and then rename the link over the data file).
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(tmp.c_str(), flags, 0644);
    if (fd < 0 && errno == EEXIST && ::unlink(tmp.c_str()) == 0)
        fd = ::open(tmp.c_str(), flags, 0644);
    if (fd < 0) return false;
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            errno = e;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        errno = e;
        return false;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        errno = e;
        return false;
    }
    // Make the rename itself durable.
    auto dir = std::filesystem::path(path).parent_path();
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace ll
