#include "platform/core/log.h"

#include <cstdio>

namespace ll {

std::string_view logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "info";
}

void Log::write(LogLevel level, std::string text) {
    std::lock_guard lock(mutex_);
    if (echo_ && level >= echoLevel_) {
        std::fprintf(stderr, "[%s] %s\n", logLevelName(level).data(), text.c_str());
    }
    lines_.push_back({level, std::move(text)});
}

std::vector<LogLine> Log::linesSince(std::size_t since) const {
    std::lock_guard lock(mutex_);
    if (since >= lines_.size()) return {};
    return {lines_.begin() + static_cast<std::ptrdiff_t>(since), lines_.end()};
}

std::size_t Log::size() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
}

bool Log::contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_)
        if (l.text == text) return true;
    return false;
}

void Log::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

void Log::setEcho(bool on, LogLevel level) {
    std::lock_guard lock(mutex_);
    echo_ = on;
    echoLevel_ = level;
}

Log& log() {
    static Log instance;
    return instance;
}

void logDebug(std::string text) {
    log().write(LogLevel::Debug, std::move(text));
}
void logInfo(std::string text) {
    log().write(LogLevel::Info, std::move(text));
}
void logWarning(std::string text) {
    log().write(LogLevel::Warning, std::move(text));
}
void logError(std::string text) {
    log().write(LogLevel::Error, std::move(text));
}

}  // namespace ll
