// The desktop player: the app in a window (SDL2 + OpenGL), or in a hidden
// off-screen window of fixed size for tests, benchmarks and screenshots.
//
// Each frame reads the window's events (pointer presses and moves mapped
// from window pixels to reference units, keys by name, resizes, closing the
// window quits), runs the engine's frame, which draws through the renderer,
// and shows the picture.
#pragma once

#include "platform/app/engine.h"
#include "platform/render/gl/ui_renderer.h"
#include "platform/render/gl/window.h"
#include "players/common/driver.h"
#include "players/common/player.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

union SDL_Event;

namespace ll {

// Where the last frame's wall time went, seconds. Without synced phases the
// GPU works on behind the CPU, so its cost shows up in the next phase that
// waits for it (usually the swap).
struct FramePhases {
    double events = 0;   // reading the window's events
    double engine = 0;   // the engine's frame without its drawing
    double draw = 0;     // the renderer's calls (and, synced, the GPU's work on them)
    double present = 0;  // the copy to the window and the swap
};

// Where the start went, seconds: the window and its GL context, the wait
// for the engine with its first scene (made on a thread of its own while the
// window opens, with the first frame's pictures and texts: engineThread is
// what that took there), the renderer (shaders, fonts), the first frame.
struct StartPhases {
    double window = 0, renderer = 0, engine = 0, firstFrame = 0;
    double engineThread = 0;
};

struct DesktopOptions {
    WindowOptions window;
    // The real sound device and the system's address handler, made once the
    // window is open (engine options that bring their own keep theirs).
    bool systemServices = false;
    std::string firstScene = kFirstScene;
    // The folder the renderer's linked programs are kept in between runs
    // (see platform/render/gl/shader.h); empty: compiled at every start.
    std::string programStore;
};

class DesktopPlayer {
  public:
    // Empty with *error filled when there is no display or no OpenGL 3.3.
    static std::unique_ptr<DesktopPlayer> create(const DesktopOptions& options,
                                                 EngineOptions engine, std::string* error);
    ~DesktopPlayer();
    DesktopPlayer(const DesktopPlayer&) = delete;
    DesktopPlayer& operator=(const DesktopPlayer&) = delete;

    Engine& engine() { return *engine_; }
    GlWindow& window() { return *window_; }
    UiRenderer& renderer() { return *renderer_; }

    void frame(double dt);
    // Frames still run while drawing is off (tests skip to the screen they look at).
    void setDrawing(bool on) { drawing_ = on; }
    // Frames in real time until the app quits.
    int run();
    bool screenshot(const std::string& file, std::string* error);
    const FramePhases& lastPhases() const { return phases_; }
    const StartPhases& startPhases() const { return start_; }
    // Waits for the GPU at the end of each phase (costs a little; benchmarks only).
    void setSyncedPhases(bool on) { synced_ = on; }
    // Lets the driver run this player's frames and take its screenshots.
    void attach(Driver& driver);
    // What a frame costs, for the graphics quality's Auto: the time between
    // frames (a browser, whose GPU work goes on after a frame returns), or
    // else the frame's own work and swap.
    void measureIntervals(bool on) { intervals_ = on; }
    // Told when a 3D scene begins and stops being drawn (a browser keeps the
    // screen awake while one shows).
    std::function<void(bool shown)> sceneShown;
    // The edges of the window a screen's notches and rounded corners cover
    // (window points: a page's CSS pixels); the layout keeps clear of them.
    void setSafeArea(float left, float top, float right, float bottom) {
        safeArea_[0] = left;
        safeArea_[1] = top;
        safeArea_[2] = right;
        safeArea_[3] = bottom;
    }

    // Between window coordinates (those of mouse events) and reference units.
    Vec2 toReference(Vec2 windowPoint) const;
    Vec2 toWindow(Vec2 reference) const;

    // Unity-style key names: "Escape", "Return", "Space", "UpArrow", "A", "Alpha1"...
    static std::string keyName(int sdlKeycode);
    // Game-controller buttons and axes by name ("GamepadA", "GamepadLeftX"); empty for others.
    static std::string controllerButtonName(int sdlButton);
    static std::string controllerAxisName(int sdlAxis);

  private:
    DesktopPlayer() = default;
    void pumpEvents();
    void controllerEvent(const SDL_Event& e);
    // A joystick that is not a game controller (a USB steering wheel): its
    // first axis turns the wheel ("JoystickWheel"), read at full resolution.
    void wheelEvent(const SDL_Event& e);
    void touchEvent(const SDL_Event& e);
    void updateUiFrame();
    float safeArea_[4] = {0, 0, 0, 0};
    std::unique_ptr<GlWindow> window_;
    TouchIds touches_;           // SDL's finger ids to the engine's pointers
    std::vector<void*> pads_;    // open SDL game controllers
    std::vector<void*> wheels_;  // open SDL joysticks that are no game controller
    bool controllers_ = false;
    bool programStore_ = false;  // this player opened the program store
    std::unique_ptr<UiRenderer> renderer_;
    std::unique_ptr<Engine> engine_;
    bool drawing_ = true;
    bool synced_ = false;
    bool intervals_ = false;
    bool shown3d_ = false;
    FramePhases phases_;
    StartPhases start_;
};

// The windowed run of the program: a real window, sound and the system's
// address handler. Returns the process's exit code.
int runDesktop(const PlayerOptions& options, char** envp);

}  // namespace ll
