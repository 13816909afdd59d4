// Giving freed memory back to the system.
//
// malloc keeps what is freed for later allocations, and only the top of its
// heap goes back by itself: the pages of a screen's pictures and of a scene
// freed below later allocations stay resident. After the moments that free a
// lot (a scene replaced, pictures dropped) the free pages are handed back, a
// few frames later: the GL driver frees a texture's pixels only once the
// frames drawn with it are done.
#pragma once

namespace ll {

// Asks for the free pages to be handed back after `frames` more frames.
void giveBackFreeMemorySoon(int frames = 3);
// Called once at the end of every frame: hands the pages back when asked to
// and the frames are up (a millisecond or two for a heap of tens of MB).
void freeMemoryFrameDone();
// Returns the free pages of every malloc arena to the system now; a no-op
// where the C library cannot.
void giveBackFreeMemory();

}  // namespace ll
