// The settings file: read as the player reads it (the JSON reader, then the
// settings object); problems are messages, never a crash.
#include "platform/core/json.h"
#include "platform/core/settings.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (auto json = ll::parseJson(text, &error)) {
        ll::Settings s;
        s.apply(*json);
    }
    return 0;
}
