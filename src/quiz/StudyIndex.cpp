#include "quiz/StudyIndex.h"

#include <map>

namespace quiz {

namespace {

// Devanagari in UTF-8: U+0900 to U+097F are E0 A4 80 to E0 A5 BF.
constexpr unsigned char kLead = 0xE0, kLow = 0xA4, kHigh = 0xA5;
constexpr unsigned char kNukta = 0xBC, kCandrabindu = 0x81, kAnusvara = 0x82;
// The consonants with a nukta written as one code point (U+0958 to U+095F,
// E0 A5 98 to 9F), each as its consonant without it (E0 A4 xx).
constexpr unsigned char kWithoutNukta[8] = {0x95, 0x96, 0x97, 0x9C, 0xA1, 0xA2, 0xAB, 0xAF};

}  // namespace

std::string StudyIndex::fold(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool space = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        // Hindi is written with and without the nukta (ज़ / ज) and with a
        // candrabindu or an anusvara (हैँ / हैं), and the on-screen keys have no
        // nukta: both forms fold to the plain letter.
        if (static_cast<unsigned char>(c) == kLead && i + 2 < text.size()) {
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            const auto b2 = static_cast<unsigned char>(text[i + 2]);
            if (b1 == kLow && b2 == kNukta) {
                i += 2;
                continue;
            }
            if ((b1 == kLow && b2 == kCandrabindu) || (b1 == kHigh && b2 >= 0x98 && b2 <= 0x9F)) {
                out += {c, static_cast<char>(kLow),
                        static_cast<char>(b1 == kLow ? kAnusvara : kWithoutNukta[b2 - 0x98])};
                i += 2;
                continue;
            }
        }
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
