// The search of the study mode over the whole bank, in both languages at
// once: an entry matches when every word of the query is found in its
// question, its options or its explanation, in English or in Hindi (so a
// learner may search in either, whatever language the screen shows).
//
// The texts are folded once when the index is made (Latin letters to lower
// case, Hindi letters without their nukta and a candrabindu as an anusvara,
// runs of white space to one space), the query the same way; a search then
// only scans them, far within a frame for the whole bank.
#pragma once

#include "quiz/BankFile.h"

#include <cstddef>
#include <string>
#include <vector>

namespace quiz {

class StudyIndex {
  public:
    // `shown` is the bank in the language on screen; `other` the same bank
    // in the other language (same ids), or empty.
    StudyIndex(const BankTables& shown, const BankTables& other);

    // Bank positions (of `shown`) that match `query`, in bank order, among
    // those `keep` lets through.
    template <class Keep>
    std::vector<std::int32_t> search(const std::string& query, Keep&& keep) const {
        const std::vector<std::string> words = split(fold(query));
        std::vector<std::int32_t> out;
        for (const Item& item : items_) {
            if (!keep(item.position)) continue;
            bool all = true;
            for (const std::string& w : words)
                if (item.text.find(w) == std::string::npos) {
                    all = false;
                    break;
                }
            if (all) out.push_back(item.position);
        }
        return out;
    }

    static std::string fold(const std::string& text);
    static std::vector<std::string> split(const std::string& folded);

  private:
    struct Item {
        std::int32_t position;
        std::string text;  // folded, both languages
    };
    std::vector<Item> items_;
};

}  // namespace quiz
