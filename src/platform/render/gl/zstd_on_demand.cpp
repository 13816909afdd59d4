// The zstd functions the picture cache calls, each opening the library at
// its first call (see platform/core/on_demand.h for why it is not linked).
// Without the library nothing is packed: every call fails.
#include "platform/core/on_demand.h"

#include <zstd.h>

namespace {

ll::OnDemandLibrary& zstd() {
    static ll::OnDemandLibrary lib("libzstd.so.1");
    return lib;
}

constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

}  // namespace

#define LL_ZSTD(ret, name, fallback, params, args)             \
    ret name params {                                          \
        static auto* real = zstd().get<decltype(name)>(#name); \
        return real ? real args : fallback;                    \
    }

extern "C" {

LL_ZSTD(std::size_t, ZSTD_compress, kFailed,
        (void* dst, std::size_t dstCapacity, const void* src, std::size_t srcSize, int level),
        (dst, dstCapacity, src, srcSize, level))
LL_ZSTD(std::size_t, ZSTD_decompress, kFailed,
        (void* dst, std::size_t dstCapacity, const void* src, std::size_t compressedSize),
        (dst, dstCapacity, src, compressedSize))
LL_ZSTD(unsigned, ZSTD_isError, 1u, (std::size_t code), (code))

}  // extern "C"
