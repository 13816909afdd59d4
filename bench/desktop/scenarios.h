// The screens the desktop benchmark draws, and the bare SDL2 + OpenGL 3.3
// program it measures them against. A scenario opens the app's window,
// brings it to the screen it names (as a user would: through the home
// screen where there is one) and then draws frames one by one.
#pragma once

#include "bare.h"
#include "players/desktop/desktop_player.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace llbench {

// The app in a window of 1280×720.
class AppRun {
  public:
    AppRun();
    ~AppRun();
    bool ok() const { return app_ != nullptr; }
    ll::DesktopPlayer& player() { return *app_; }
    ll::Driver& driver() { return *driver_; }
    // Current, and on top: a window under the other one presents to nothing.
    void makeCurrent();

    // Runs frames without drawing them (to reach a screen quickly).
    void skip(int frames);
    // The home screen after the splash.
    void toHome();
    // The test drive (track 7, every level open) opened from the home
    // screen's category panel, the car driven by the autopilot.
    bool toTestDrive();
    // A scene loaded directly (look-book scenes without a way in from home).
    void toScene(const std::string& scene);
    // Every screen a user can reach, each drawn for a few frames; `after`
    // (when given) is told the name of each screen once it has been drawn,
    // and the slowest of its frames (ms, each then finished on the GPU).
    void visitEveryScreen(const std::function<void(const std::string&, double)>& after = {});
    // Draws frames for this many seconds: a 3D screen's first seconds, in
    // which the graphics quality's Auto finds its level, as at a level's start.
    void settle(double seconds);
    // One drawn frame, finished on the GPU before it returns. `synced`
    // splits the drawing's GPU work from the copy and swap.
    FrameSample frame(bool synced = false);

  private:
    std::string dir_;
    std::unique_ptr<ll::DesktopPlayer> app_;
    std::unique_ptr<ll::Driver> driver_;
};

// Brings a run to the screen of a scenario: "home", "testdrive",
// "street" (Town3D), "ground" (TestGround, the car circling); a 3D screen is
// then drawn for three seconds (see settle). False when the name is unknown
// or the screen cannot be reached. The graphics quality is the app's default
// (Auto), or LL_BENCH_QUALITY's: auto, high or batterySaver.
bool prepareScenario(AppRun& run, const std::string& name);

}  // namespace llbench
