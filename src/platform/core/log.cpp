/*
 * Keeps log lines in a bounded queue, hands out copies of them and can echo them to stderr. write
 * cuts and repairs a line, echoes it, appends it, then drops old lines from the front, raising
 * first_ by one for each. A line's running index is therefore first_ plus its place in lines_, and
 * the readers subtract first_ to find it. One mutex guards the queue, its counters and the echo
 * settings.
 */
#include "platform/core/log.h"

#include "platform/core/text.h"
#include "platform/core/utf8.h"

#include <algorithm>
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
    if (text.size() > kMaxLineBytes) {
        std::size_t total = text.size();
        text = std::string(cutUtf8(text, kMaxLineBytes));
        // The note comes after the cut, so a kept line can exceed kMaxLineBytes a little. If 8190
        // of 10000 bytes stay, it says 1810.
        text += " … (" + std::to_string(total - text.size()) + " more bytes not kept)";
    }
    if (!isValidUtf8(text)) text = toValidUtf8(text);
    // The work above touches only the caller's string and needs no lock. Echoing under the lock
    // keeps stderr in index order.
    std::lock_guard lock(mutex_);
    if (echo_ && level >= echoLevel_) {
        // Outside text in a line (a service's message, a name from a file) must
        // not drive the terminal: control characters are shown escaped.
        const std::string shown =
            hasControlCharacters(text) ? escapeForMessage(text, kMaxLineBytes) : text;
        std::fprintf(stderr, "[%s] %s\n", logLevelName(level).data(), shown.c_str());
    }
    bytes_ += text.size();
    lines_.push_back({level, std::move(text)});
    while (!lines_.empty() && (lines_.size() > kMaxLines || bytes_ > kMaxBytes)) {
        bytes_ -= lines_.front().text.size();
        lines_.pop_front();
        ++first_;
    }
}

std::vector<LogLine> Log::linesSince(std::size_t since) const {
    std::lock_guard lock(mutex_);
    // Comparing first keeps the unsigned subtraction from wrapping when the index is already gone.
    std::size_t from = since < first_ ? 0 : since - first_;
    if (from >= lines_.size()) return {};
    return {lines_.begin() + static_cast<std::ptrdiff_t>(from), lines_.end()};
}

Log::Slice Log::sliceSince(std::size_t since) const {
    std::lock_guard lock(mutex_);
    Slice out;
    out.next = first_ + lines_.size();
    // With first_ at 100 and 20 lines kept, since 50 gives first 100; since 500 gives first 120,
    // equal to next, and no lines.
    out.first = std::min(std::max(since, first_), out.next);
    out.lines.assign(lines_.begin() + static_cast<std::ptrdiff_t>(out.first - first_),
                     lines_.end());
    return out;
}

std::size_t Log::size() const {
    std::lock_guard lock(mutex_);
    return first_ + lines_.size();
}

std::size_t Log::firstKept() const {
    std::lock_guard lock(mutex_);
    return first_;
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
    // Indexes start again at 0, so one taken before a clear no longer names the same line.
    first_ = 0;
    bytes_ = 0;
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
