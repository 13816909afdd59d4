// The colour markup of every text drawn.
#include "platform/ui/markup.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t shown = 0;
    for (auto& run : ll::parseMarkup(text, ll::Color::white())) {
        if (run.text.empty()) __builtin_trap();
        shown += run.text.size();
    }
    if (shown > text.size() || ll::stripMarkup(text).size() != shown) __builtin_trap();
    return 0;
}
