// The log: plain text lines with a level, kept in memory for the run so that
// tests and the automation driver can read them back, and echoed to stderr
// from a chosen level up. Lines never carry credentials; callers see to that.
#pragma once

#include <cstddef>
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
    void write(LogLevel level, std::string text);
    // Lines from index `since` on (a copy: the log may grow on other threads).
    std::vector<LogLine> linesSince(std::size_t since) const;
    std::size_t size() const;
    bool contains(std::string_view text) const;  // any line equal to text
    void clear();
    // Echo to stderr lines at or above `level`; Error+1 (the default) echoes nothing.
    void setEcho(bool on, LogLevel level = LogLevel::Info);

  private:
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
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
