// Reading question-bank texts into the quiz's tables, shared by the bank
// installer, the quiz screen and the exam screen.
//
// A bank is UTF-8 JSON: {"version": N, "data": [{"id", "Question", "Answer",
// "option": [3 texts], "sign", "topic", "explanation", "apart"}, ...]}. Only
// "Question", "Answer" and "option" are needed; the others are read when
// present.
//
// An entry's "id" ("q0042") is its lasting name: what a learner keeps
// (rounds, mistakes, bookmarks) refers to entries by it, never by position,
// so it survives a bank update that edits, adds or moves entries. An entry
// without one (a bank the app did not ship) is named by a digest of its
// question, picture and answer instead, "x" and 16 hex digits.
//
// "apart" is a mark (or a list of marks) shared by entries that ask nearly
// the same or give each other's answers away: one round never draws two
// entries with a mark in common, nor two that show the same picture.
//
// Entries keep their position, so an entry that cannot be used still takes
// its slot; it is only left out of the positions the quiz may draw.
//
// An entry's picture is found by its own "sign" name ("group/id" -> sprite
// "signs/group/id"), never by its position, so a bank installed by an
// earlier version of the app still shows each question with its own picture.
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
    std::vector<std::string> id;  // the entry's lasting name (above)
    std::vector<std::string> Question, answer, Option1, Option2, Option3;
    std::vector<std::string> sign;                // "group/id", or empty
    std::vector<std::string> topic;               // a topic id, or empty
    std::vector<std::string> explanation;         // or empty
    std::vector<std::vector<std::string>> apart;  // the entry's "apart" marks
    std::int32_t NoLevels = 0;
    std::vector<std::int32_t> numbers;  // usable positions, ascending
};

// Fills `out` from a bank text. Entries lacking a member are logged and left
// out of `numbers`. False, with the reason in *problem, when the text is no
// bank at all (not JSON, no "data" list, past the bounds); `out` is then
// empty.
bool readBank(const std::string& text, const std::string& label, BankTables& out,
              std::string* problem);

// The bank the quiz screens ask: "DATA.json" of the data folder, or, when
// that is missing, unreadable or has no usable entry, the built-in bank
// asset (logged; the file is left alone). False when neither can be used.
//
// In a language other than English the questions come from that language's
// bank, "DATA.<lang>.json" beside it (installed from "<builtInAsset>.<lang>",
// or that asset itself while the file is missing): the same entries in the
// same order, so pictures and topics pair by entry. It is used only while
// DATA.json is the bank it translates (the same "version"), so that a bank
// someone put in DATA.json is shown as it is; otherwise, or when there is no
// such bank, the questions are in English and a log line says why.
bool loadBank(const std::string& builtInAsset, BankTables& out);
// The same in a language other than the one chosen (the study mode searches
// both): "en" for English.
bool loadBankIn(const std::string& builtInAsset, const std::string& language, BankTables& out);

// What keeps entries out of one round, per bank position: its picture and
// its "apart" marks, each key numbered once. Two entries that share a key are
// never drawn together.
struct DrawKeys {
    // The keys of bank position i are keys[start[i]] .. keys[start[i + 1]].
    std::vector<std::uint32_t> start{0}, keys;
    std::size_t count = 0;  // distinct keys
    std::size_t size() const { return start.size() - 1; }
    std::size_t keysAt(std::size_t i) const { return i < size() ? start[i + 1] - start[i] : 0; }
};
DrawKeys drawKeys(const BankTables& t);

// The index into `pool` (not empty) of the next entry to draw after `drawn`:
// uniform among the entries that share no key with any drawn one, or, when
// every entry left does (a small topic), uniform among them all.
std::size_t drawIndex(const std::vector<std::int32_t>& pool, const std::vector<std::int32_t>& drawn,
                      const DrawKeys& keys);

// The id an entry without one is known by.
std::string derivedEntryId(const std::string& question, const std::string& sign,
                           const std::string& answer);

// The bank file of a language: "DATA.json" for English, "DATA.hi.json" for Hindi.
std::string bankFileName(const std::string& language);

// The picture table: slot i holds the picture of sign name i, or is empty.
// A name whose art is missing is logged and its slot left empty.
std::vector<ll::Sprite> pictureTable(const std::vector<std::string>& signs,
                                     const std::string& assetDir);
// The same for the "sign" members of a parsed bank, one slot per entry.
std::vector<ll::Sprite> pictureTable(const ll::Json& bank, const std::string& assetDir);

// The "version" of a parsed bank: a whole number of at least 1, or empty.
std::optional<std::int64_t> bankVersion(const ll::Json& bank);

// Whether an installed bank text is a bank the app itself shipped before
// `builtIn`, and so may be replaced by it: a versioned bank of a lower
// version, or an unversioned one whose SHA-256 is in `earlierHashes`. Empty
// when it is not (a newer or the same bank, or a file the app did not ship);
// otherwise how it was recognised, for the log.
std::optional<std::string> earlierBuiltInBank(const std::string& installed, const ll::Json& builtIn,
                                              const std::vector<std::string>& earlierHashes);

// The topics of the bank (assets/quiz/topics.json, in the chosen language):
// id and name, in their order. Empty (logged) when they cannot be read.
struct TopicName {
    std::string id, name;
};
std::vector<TopicName> readTopics(const std::string& asset = "quiz/topics");

// The text of a JSON asset by its name ("quiz/bank" -> <assets>/quiz/bank.json).
std::optional<std::string> readJsonAsset(const std::string& assetDir, const std::string& name);
// The same asset in the chosen language: "<name>.<lang>" (quiz/topics.hi)
// when there is one, else the English asset (logged once per asset).
std::optional<std::string> readLocalizedJsonAsset(const std::string& assetDir,
                                                  const std::string& name);

}  // namespace quiz
