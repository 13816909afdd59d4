#include "quiz/StudyIndex.h"

#include <map>

namespace quiz {

std::string StudyIndex::fold(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

std::vector<std::string> StudyIndex::split(const std::string& folded) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < folded.size()) {
        std::size_t end = folded.find(' ', at);
        if (end == std::string::npos) end = folded.size();
        if (end > at) out.push_back(folded.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

StudyIndex::StudyIndex(const BankTables& shown, const BankTables& other) {
    std::map<std::string, std::size_t> otherAt;
    for (std::size_t i = 0; i < other.id.size(); ++i) otherAt[other.id[i]] = i;
    auto texts = [](const BankTables& t, std::size_t i) {
        return t.Question[i] + "\n" + t.Option1[i] + "\n" + t.Option2[i] + "\n" + t.Option3[i] +
               "\n" + t.explanation[i];
    };
    for (std::int32_t pos : shown.numbers) {
        const auto i = static_cast<std::size_t>(pos);
        std::string all = texts(shown, i);
        if (auto o = otherAt.find(shown.id[i]); o != otherAt.end())
            all += "\n" + texts(other, o->second);
        items_.push_back({pos, fold(all)});
    }
}

}  // namespace quiz
