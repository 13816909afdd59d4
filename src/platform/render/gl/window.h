// The window and its OpenGL 3.3 core context (through libepoxy).
//
// A window that keeps its frames draws each one into an off-screen
// framebuffer of the window's drawable size, then copies it to the window:
// screenshots and pixel reads take the last frame from there. Off-screen
// windows (hidden, fixed size: tests, screenshots under Xvfb with Mesa's
// software renderer) always keep them. Any other window draws straight into
// its own back buffer, so each frame's pixels are written once and not
// copied again before the swap.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

struct SDL_Window;

namespace ll {

// The smallest a window may be made, in window coordinates: below it the
// interface's texts would no longer be readable. A window opened smaller
// (a phone's size, to see its portrait layout) keeps its own size as its
// smallest.
inline constexpr int kMinWindowWidth = 640, kMinWindowHeight = 360;

struct WindowOptions {
    std::string title = "Learner Lane";
    int width = 1280, height = 720;
    bool offscreen = false;  // hidden window, fixed framebuffer size
    bool vsync = true;
};

class GlWindow {
  public:
    // Empty with *error filled when no window or context can be made.
    static std::unique_ptr<GlWindow> create(const WindowOptions& options, std::string* error);
    // The first step of create(): SDL's video (the connection to the display).
    // Done once, on the main thread; work on other threads may start after it
    // while the window and its context are made. False with *error filled
    // when there is no display to open such a window on.
    static bool initVideo(const WindowOptions& options, std::string* error);
    ~GlWindow();
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    // Binds the frame's framebuffer, sized to the drawable.
    void beginFrame();
    // From the next frame on, frames are kept for screenshots (or not).
    void keepFrames(bool on) { keep_ = on || options_.offscreen; }
    bool keepsFrames() const { return keep_; }
    // Copies the frame to the window and swaps.
    void present();
    // Writes the last drawn frame as a PNG (a window that keeps its frames).
    bool saveFrame(const std::string& file, std::string* error) const;
    // Reads one pixel of the last frame (x, y from the top-left), RGBA.
    unsigned readPixel(int x, int y) const;

    int width() const { return fbW_; }  // framebuffer pixels
    int height() const { return fbH_; }
    // Window coordinates (those of mouse events) per framebuffer pixel.
    float pointScale() const;
    SDL_Window* sdl() const { return window_; }
    bool offscreen() const { return options_.offscreen; }
    // Makes this window's context the current one (a program with two windows).
    void makeCurrent();
    // Gives the window back its minimum size when something made it smaller
    // (a window manager that ignores the size hint, another program).
    void keepMinimumSize();
    // Makes the window (or the offscreen frame) width × height window
    // points from the next frame on; a size under the usual minimum becomes
    // the window's minimum.
    void resize(int width, int height);
    int minWidth() const { return std::min(kMinWindowWidth, options_.width); }
    int minHeight() const { return std::min(kMinWindowHeight, options_.height); }

  private:
    GlWindow() = default;
    void resizeTargets(int w, int h);
    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    unsigned fbo_ = 0, color_ = 0, depth_ = 0;
    int fbW_ = 0, fbH_ = 0;    // of the frame being drawn
    int fboW_ = 0, fboH_ = 0;  // of fbo_'s buffers
    bool keep_ = false;
    bool framed_ = false;  // the last frame went to fbo_
};

}  // namespace ll
