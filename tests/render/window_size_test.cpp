// The window keeps a size at which its texts stay readable: neither SDL's
// own resize nor another program (a window manager that ignores the size
// hint) makes it smaller than 640 × 360.
#include "render_app.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

std::pair<int, int> sizeAfterFrames(ll::DesktopPlayer& p) {
    for (int i = 0; i < 20; ++i) {
        p.frame(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(p.window().sdl(), &w, &h);
    return {w, h};
}

}  // namespace

TEST(Window, ItKeepsAReadableSizeWhateverMakesItSmaller) {
    REQUIRE_DISPLAY();
    lltest::TempDir dir;
    ll::EngineOptions eo;
    eo.dataDir = dir.path();
    eo.prefsFile = ":memory:";
    ll::DesktopOptions d;
    d.window.offscreen = false;
    d.window.vsync = false;
    std::string error;
    auto player = ll::DesktopPlayer::create(d, std::move(eo), &error);
    ASSERT_TRUE(player) << error;
    SDL_Window* window = player->window().sdl();

    SDL_SetWindowSize(window, 320, 240);
    auto [w, h] = sizeAfterFrames(*player);
    EXPECT_GE(w, ll::kMinWindowWidth);
    EXPECT_GE(h, ll::kMinWindowHeight);

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    XResizeWindow(info.info.x11.display, info.info.x11.window, 320, 240);
    XSync(info.info.x11.display, False);
    std::tie(w, h) = sizeAfterFrames(*player);
    EXPECT_GE(w, ll::kMinWindowWidth);
    EXPECT_GE(h, ll::kMinWindowHeight);
}
