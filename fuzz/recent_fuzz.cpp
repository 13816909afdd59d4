// vehdata.json, the recent lookups in the data folder.
#include "lookup/RecentNumbers.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto r = lookup::readRecentNumbers(text);
    if (r.numbers.size() > lookup::kMaxRecent) __builtin_trap();
    for (auto& n : r.numbers)
        if (n.empty() || lookup::normalizeNumber(n) != n) __builtin_trap();
    return 0;
}
