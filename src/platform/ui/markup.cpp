#include "platform/ui/markup.h"

#include <cctype>

namespace ll {

namespace {

bool startsWithNoCase(std::string_view s, std::size_t at, std::string_view prefix) {
    if (s.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[at + i])) != prefix[i]) return false;
    return true;
}

}  // namespace

std::vector<TextRun> parseMarkup(std::string_view text, Color base) {
    std::vector<TextRun> runs;
    std::vector<Color> stack{base};
    std::string current;
    auto flush = [&] {
        if (current.empty()) return;
        if (!runs.empty() && runs.back().color == stack.back())
            runs.back().text += current;
        else
            runs.push_back({current, stack.back()});
        current.clear();
    };
    // The next '>' at or after i, looked up again only once i passes it, so
    // a text of unclosed tags costs one scan, not one per tag.
    std::size_t nextClose = 0;
    bool closeKnown = false;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            if (startsWithNoCase(text, i, "<color=")) {
                if (!closeKnown || (nextClose != std::string_view::npos && nextClose < i)) {
                    nextClose = text.find('>', i);
                    closeKnown = true;
                }
                std::size_t close = nextClose;
                // The longest value is '#RRGGBBAA' in quotes.
                if (close != std::string_view::npos && close - i - 7 <= 11) {
                    std::string_view value = text.substr(i + 7, close - i - 7);
                    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front())
                        value = value.substr(1, value.size() - 2);
                    if (auto c = value.starts_with('#') ? parseHexColor(value) : std::nullopt) {
                        flush();
                        stack.push_back(*c);
                        i = close + 1;
                        continue;
                    }
                }
            } else if (startsWithNoCase(text, i, "</color>") && stack.size() > 1) {
                flush();
                stack.pop_back();
                i += 8;
                continue;
            }
        }
        current += text[i++];
    }
    flush();
    return runs;
}

std::string stripMarkup(std::string_view text) {
    std::string out;
    for (auto& r : parseMarkup(text, Color::white())) out += r.text;
    return out;
}

}  // namespace ll
