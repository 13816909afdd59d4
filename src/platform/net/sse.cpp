#include "platform/net/sse.h"

namespace ll {

bool SseReader::feed(std::string_view bytes, std::vector<SseEvent>& out) {
    if (overflowed_) return false;
    std::size_t k = 0;
    if (afterCR_ && !bytes.empty()) {
        // The LF of a CRLF that was split between two pieces.
        afterCR_ = false;
        if (bytes.front() == '\n') k = 1;
    }
    std::size_t start = k;
    for (; k < bytes.size(); ++k) {
        char c = bytes[k];
        if (c != '\r' && c != '\n') continue;
        line_.append(bytes.substr(start, k - start));
        if (line_.size() > cap_) {
            overflowed_ = true;
            return false;
        }
        line(line_, out);
        line_.clear();
        if (overflowed_) return false;
        if (c == '\r') {
            if (k + 1 < bytes.size()) {
                if (bytes[k + 1] == '\n') ++k;
            } else {
                afterCR_ = true;
            }
        }
        start = k + 1;
    }
    if (start < bytes.size()) line_.append(bytes.substr(start));
    if (line_.size() + data_.size() > cap_) {
        overflowed_ = true;
        return false;
    }
    return true;
}

void SseReader::line(std::string_view text, std::vector<SseEvent>& out) {
    if (!started_) {
        started_ = true;
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    }
    if (text.empty()) {
        if (hasData_) {
            if (!data_.empty() && data_.back() == '\n') data_.pop_back();
            out.push_back({type_.empty() ? "message" : type_, std::move(data_), id_});
        }
        type_.clear();
        data_.clear();
        hasData_ = false;
        return;
    }
    if (text.front() == ':') return;  // a comment
    std::string_view field = text, value;
    if (auto colon = text.find(':'); colon != std::string_view::npos) {
        field = text.substr(0, colon);
        value = text.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    }
    if (field == "event") {
        type_ = value;
    } else if (field == "data") {
        if (data_.size() + value.size() + 1 > cap_) {
            overflowed_ = true;
            return;
        }
        data_.append(value);
        data_ += '\n';
        hasData_ = true;
    } else if (field == "id") {
        if (value.find('\0') == std::string_view::npos) id_ = value;
    }
    // "retry" and unknown fields: the client keeps its own reconnect policy.
}

}  // namespace ll
