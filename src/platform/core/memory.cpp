#include "platform/core/memory.h"

#include <algorithm>
#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ll {

namespace {

std::atomic<int> gFramesLeft{0};  // 0: nothing asked

#if defined(__GLIBC__)
// Blocks of 128 kB and more (pictures' pixels, decoded files, the driver's
// buffers) get pages of their own, which go back to the system when the
// block is freed. By default glibc raises that threshold to the largest
// block freed so far, so after the first picture every later one is carved
// from the heap and its pages stay once it is freed. Few such blocks are
// made per frame (they come with loading), so the mappings cost nothing a
// frame shows. Set before main, ahead of the window's and driver's blocks.
const bool gLargeBlocksMapped = [] { return mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1; }();
#endif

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
