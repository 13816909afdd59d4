// DATA.json, the question bank in the data folder.
#include "quiz/BankFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    quiz::BankTables tables;
    std::string problem;
    if (quiz::readBank(text, "fuzz", tables, &problem)) {
        for (auto n : tables.numbers)
            if (n < 0 || static_cast<std::size_t>(n) >= tables.Question.size()) __builtin_trap();
        if (tables.Question.size() > quiz::kMaxBankEntries) __builtin_trap();
    }
    return 0;
}
