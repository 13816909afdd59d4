// The bare SDL2 + OpenGL 3.3 program the desktop window is measured
// against: a window of 1280×720, a GL 3.3 core context, each frame
// its events read, a clear and a swap. It knows nothing of the app, so the
// bare program of its own (bare_main.cpp) links SDL2 and libepoxy only.
#pragma once

namespace llbench {

// One drawn frame, milliseconds of wall time, and what it drew.
struct FrameSample {
    double total = 0;
    double events = 0, engine = 0, draw = 0, present = 0;  // as the player measured them
    // What the app drew (the bare program draws none of it).
    int uiCalls = 0, calls3d = 0, shapes = 0, pictures = 0, texts = 0, textLayouts = 0,
        pictureLoads = 0;
};

// The bare program: a window of 1280×720, a GL 3.3 core context,
// events read, a clear, a swap.
class Bare {
  public:
    Bare();
    ~Bare();
    bool ok() const { return context_ != nullptr; }
    void makeCurrent();
    // `synced` waits for the GPU after the clear so the swap's share shows.
    FrameSample frame(bool synced = false);

  private:
    void* window_ = nullptr;
    void* context_ = nullptr;
};

// Peak resident memory of this process so far, kB.
long peakKb();

}  // namespace llbench
