// The numbers of "vehdata.json" as the recent list shows them.
//
// The file may have been written by an older version (no length limit) or by
// hand, so what is read is normalised the way the keypad would have typed it
// (white space removed, capitals), entries the keypad could not type (more
// than Keyboard::kMaxTyped characters, anything but letters and digits) are
// skipped, a number is kept once (at its first place), and only the newest
// kMaxRecent numbers stay. The file is rewritten from that list at the next
// success, so it shrinks to the same bound.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lookup {

inline constexpr std::size_t kMaxRecent = 50;
inline constexpr std::size_t kMaxRecentFileBytes = 4u << 20;

// The number as the keypad shows it, or empty when the keypad cannot type it.
std::string normalizeNumber(std::string_view raw);

struct RecentNumbers {
    bool readable = false;             // a {"vehInfoData": [...]} object
    std::string problem;               // why not, when it is not
    std::vector<std::string> numbers;  // oldest first, at most kMaxRecent
    std::size_t skipped = 0;           // entries no keypad could type
    std::size_t merged = 0;            // second copies of a number
    std::size_t dropped = 0;           // older numbers past the bound
};

RecentNumbers readRecentNumbers(std::string_view text);

// Appends a number unless it is there; drops the oldest past kMaxRecent.
// False when it was there already.
bool addRecentNumber(std::vector<std::string>& numbers, const std::string& number);

}  // namespace lookup
