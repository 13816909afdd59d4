// The log: plain text lines with a level, kept in memory so that tests and
// the automation driver can read them back, and echoed to stderr from a
// chosen level up. Lines never carry credentials; callers see to that.
//
// The memory is a bounded ring: past kMaxLines lines or kMaxBytes of text the
// oldest lines go. Lines keep their running index (the first line written is
// 0), so a reader asking from an index that is gone learns how many it
// missed. A line is cut to kMaxLineBytes and its invalid UTF-8 replaced.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ll {

enum class LogLevel { Debug, Info, Warning, Error };

std::string_view logLevelName(LogLevel level);

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
  public:
    static constexpr std::size_t kMaxLines = 10000;
    static constexpr std::size_t kMaxBytes = 4u << 20;
    static constexpr std::size_t kMaxLineBytes = 8192;

    void write(LogLevel level, std::string text);
    // Kept lines from index `since` on (a copy: the log may grow on other
    // threads).
    std::vector<LogLine> linesSince(std::size_t since) const;
    // The same with the index of its first line and of the next line to be
    // written, read together.
    struct Slice {
        std::vector<LogLine> lines;
        std::size_t first = 0, next = 0;
    };
    Slice sliceSince(std::size_t since) const;
    // Index of the next line to be written (lines written so far).
    std::size_t size() const;
    // Index of the oldest line still kept.
    std::size_t firstKept() const;
    bool contains(std::string_view text) const;  // any kept line equal to text
    void clear();
    // Echo to stderr lines at or above `level`; Error+1 (the default) echoes nothing.
    void setEcho(bool on, LogLevel level = LogLevel::Info);

  private:
    mutable std::mutex mutex_;
    std::deque<LogLine> lines_;
    std::size_t first_ = 0;  // index of lines_.front()
    std::size_t bytes_ = 0;  // text held in lines_
    bool echo_ = false;
    LogLevel echoLevel_ = LogLevel::Info;
};

// The process-wide log.
Log& log();

void logDebug(std::string text);
void logInfo(std::string text);
void logWarning(std::string text);
void logError(std::string text);

}  // namespace ll
