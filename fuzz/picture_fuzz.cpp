// The picture header check every picture passes before a decoder sees it:
// any bytes give a size within the cap or a refusal, never a read past the
// end (the sanitizers watch).
#include "platform/core/picture_header.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto h = ll::checkPicture(data, size, &error);
    if (h && (h->width <= 0 || h->height <= 0 || h->width > ll::kMaxPictureSide ||
              h->height > ll::kMaxPictureSide))
        __builtin_trap();
    if (!h && error.empty()) __builtin_trap();
    return 0;
}
