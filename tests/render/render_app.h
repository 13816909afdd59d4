// The desktop player drawn off-screen, for tests that look at the picture.
//
// Tests run under an X server: the one in DISPLAY, or else an Xvfb started
// for the test program (with Mesa's software renderer). Without either the
// tests are skipped, never left waiting.
#pragma once

#include "players/desktop/desktop_player.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace lltest {

// True once a display is there (DISPLAY, or the Xvfb this program started).
bool displayReady();

// Skips the test (never waits) when there is no display.
#define REQUIRE_DISPLAY() \
    if (!lltest::displayReady()) GTEST_SKIP() << "no X display and no Xvfb"

// One read-back frame.
struct Frame {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;  // rows top first
    ll::Color at(int x, int y) const;
    // Share of pixels in the rect (framebuffer pixels) within `tolerance`
    // of the colour on every channel.
    float share(ll::Rect r, ll::Color c, float tolerance = 0.06f) const;
    // Number of distinct colours (quantised), a measure of "not blank".
    int distinctColours() const;
};

struct RenderOptions {
    int width = 1280, height = 720;
    // Stored once the player is made (its first frame drawn); the graphics
    // quality is High unless given here.
    ll::Json prefs = ll::Json::object();
    ll::Json settings = ll::Json::object();  // applied over the defaults
    std::string scene = ll::kFirstScene;     // the scene the run opens on
    std::string programStore;                // where linked programs are kept; none if empty
    // When set, every frame takes this many seconds, for the game and for the
    // graphics quality's Auto alike (the player reports the driver's frame
    // time, not the wall clock's), so what Auto decides is the same on any machine.
    double frameTime = 0;
};

class RenderApp {
  public:
    explicit RenderApp(RenderOptions options = {});
    ~RenderApp();

    ll::Json cmd(const ll::Json& command);
    void step(int frames = 1) { cmd({{"cmd", "step"}, {"frames", frames}}); }
    void goHome();
    ll::Json click(const std::string& path) { return cmd({{"cmd", "click"}, {"path", path}}); }
    bool active(const std::string& path);
    std::string scene();
    int pref(const std::string& key, int fallback = -999);

    // Layout rect of an object, reference units.
    ll::Rect rectOf(const std::string& path);
    // The same rect in framebuffer pixels.
    ll::Rect pixelsOf(const std::string& path);
    // A press and release with the mouse at a window position, as SDL events.
    void mouseClick(ll::Vec2 windowPoint);
    void mouseMove(ll::Vec2 windowPoint);
    // Wheel notches (positive away from the user) with the mouse at a window position.
    void mouseWheel(ll::Vec2 windowPoint, float notches);
    void key(int sdlKeycode);
    // The centre of an object in window coordinates.
    ll::Vec2 windowCentre(const std::string& path);

    // Reads back the last frame and saves it as <build>/render-shots/<name>.png.
    Frame shot(const std::string& name);

    ll::Engine& engine() { return player->engine(); }
    std::unique_ptr<ll::DesktopPlayer> player;
    std::unique_ptr<ll::Driver> driver;

  private:
    TempDir temp_;
};

ll::Color hex(const char* rrggbb);

}  // namespace lltest
