// Reading question-bank texts into the quiz's tables, shared by the bank
// installer and the quiz screen.
//
// A bank is UTF-8 JSON: {"data": [{"Question", "Answer", "option": [3 texts]}, ...]}.
// Entries keep their position (the picture table is indexed by it), so an
// entry that cannot be used still takes its slot; it is only left out of the
// positions the quiz may draw.
#pragma once

#include "platform/core/json.h"
#include "platform/core/reflect.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quiz {

inline constexpr const char* kBankFileName = "DATA.json";

// Bounds on a bank text: a bank ten times the built-in one still fits; a
// file past them is no bank of ours and is refused before it is built.
inline constexpr std::size_t kMaxBankEntries = 5000;
inline constexpr std::size_t kMaxBankBytes = 8u << 20;
// JSON items per entry allowed on average (an entry has about ten).
inline constexpr std::size_t kMaxBankItemsPerEntry = 16;

struct BankTables {
    std::vector<std::string> Question, answer, Option1, Option2, Option3;
    std::int32_t NoLevels = 0;
    std::vector<std::int32_t> numbers;  // usable positions, ascending
};

// Fills `out` from a bank text. Entries lacking a member are logged and left
// out of `numbers`. False, with the reason in *problem, when the text is no
// bank at all (not JSON, no "data" list, past the bounds); `out` is then
// empty.
bool readBank(const std::string& text, const std::string& label, BankTables& out,
              std::string* problem);

// The picture table of a parsed bank: slot i holds the sign picture of entry
// i ("sign": "group/id" -> sprite "signs/group/id"), or is empty. A sign
// whose art is missing is logged and left empty.
std::vector<ll::Sprite> pictureTable(const ll::Json& bank, const std::string& assetDir);

// The text of a JSON asset by its name ("quiz/bank" -> <assets>/quiz/bank.json).
std::optional<std::string> readJsonAsset(const std::string& assetDir, const std::string& name);

}  // namespace quiz
