#include "platform/core/memory.h"

#include <algorithm>
#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ll {

namespace {
std::atomic<int> gFramesLeft{0};  // 0: nothing asked
}  // namespace

void giveBackFreeMemorySoon(int frames) {
    int want = std::max(1, frames), now = gFramesLeft.load();
    while ((now == 0 || now > want) && !gFramesLeft.compare_exchange_weak(now, want)) {
    }
}

void freeMemoryFrameDone() {
    int now = gFramesLeft.load();
    if (now == 0) return;
    if (now == 1) {
        gFramesLeft = 0;
        giveBackFreeMemory();
    } else {
        gFramesLeft.compare_exchange_strong(now, now - 1);
    }
}

void giveBackFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace ll
