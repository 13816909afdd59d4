// Server-sent events: the text/event-stream format read incrementally.
//
// Bytes arrive in pieces of any size; complete events come out in order. The
// reader follows the WHATWG event-stream rules: lines end with CR, LF or
// CRLF; "event" names the event (default "message"); "data" lines join with
// a newline; a line starting with ':' is a comment; unknown fields are
// ignored; an empty line ends the event, and an event without data is not
// reported. A leading byte-order mark is skipped.
//
// One event, or one line, may not grow past the reader's cap: a stream that
// tries has stopped being usable, and feed() says so once and for all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ll {

struct SseEvent {
    std::string type;
    std::string data;
    std::string id;
};

class SseReader {
  public:
    explicit SseReader(std::size_t maxEventBytes = 1u << 20) : cap_(maxEventBytes) {}

    // Reads more of the stream; finished events are appended to `out`.
    // False once an event or a line has outgrown the cap (nothing more is read).
    bool feed(std::string_view bytes, std::vector<SseEvent>& out);
    bool overflowed() const { return overflowed_; }
    // Bytes of the event being read so far (for progress and tests).
    std::size_t pendingBytes() const { return line_.size() + data_.size(); }

  private:
    void line(std::string_view text, std::vector<SseEvent>& out);

    std::size_t cap_;
    std::string line_;
    std::string type_, data_, id_;
    bool hasData_ = false;
    bool afterCR_ = false;
    bool started_ = false;  // the first line may open with a byte-order mark
    bool overflowed_ = false;
};

}  // namespace ll
