// Mouse and keyboard through the window's events: the same operations as the
// driver's clicks and keys, through the same raycast.
#include "render/render_app.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>

using lltest::Frame;
using lltest::hex;
using lltest::RenderApp;
using lltest::RenderOptions;

namespace {

struct ClickCase {
    const char* name;
    std::vector<const char*> before;  // driver clicks to reach the button
    const char* button;
    const char* shows;  // the panel shown afterwards
};

void PrintTo(const ClickCase& c, std::ostream* os) {
    *os << c.name;
}

class PointerClicks : public ::testing::TestWithParam<ClickCase> {};

}  // namespace

TEST_P(PointerClicks, RunTheSameOperationAsTheDriversClick) {
    REQUIRE_DISPLAY();
    const ClickCase& c = GetParam();
    auto run = [&](bool mouse) {
        RenderApp app;
        app.goHome();
        for (const char* p : c.before) app.click(p);
        if (mouse)
            app.mouseClick(app.windowCentre(c.button));
        else
            app.click(c.button);
        app.step(1);
        return std::make_pair(app.active(c.shows), app.cmd({{"cmd", "prefs"}})["prefs"]);
    };
    auto byMouse = run(true), byDriver = run(false);
    EXPECT_TRUE(byMouse.first) << c.shows << " after a mouse click on " << c.button;
    EXPECT_EQ(byMouse, byDriver);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, PointerClicks,
    ::testing::Values(ClickCase{"start", {}, "StartBtn", "CategarySelectionPanel"},
                      ClickCase{"settings", {}, "Settings", "settingsPanel"},
                      ClickCase{
                          "practice", {"StartBtn"}, "CategaryPracticBtn", "levelSelectionPanel"},
                      ClickCase{"steering", {"Settings"}, "SteeringSwitch", "settingsPanel"},
                      ClickCase{"back", {"Settings"}, "SettingsBack", "mainScreenPanel"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Pointer, ALockCoverOverALevelButtonTakesThePress) {
    REQUIRE_DISPLAY();
    RenderApp app({.prefs = {{"LevelCompleted", 2}}});
    app.goHome();
    app.click("StartBtn");
    app.click("CategaryPracticBtn");
    app.mouseClick(app.windowCentre("SelectLevel:3"));
    app.step(2);
    EXPECT_EQ(app.pref("SelectedTrack"), -999) << "a locked level was started";
    EXPECT_FALSE(app.active("Canvas/loading"));
    app.mouseClick(app.windowCentre("SelectLevel:2"));
    EXPECT_EQ(app.pref("SelectedTrack"), 1);
}

TEST(Pointer, HoverAndPressChangeTheButtonsLook) {
    REQUIRE_DISPLAY();
    RenderApp app;
    app.goHome();
    ll::Rect r = app.pixelsOf("LLTest");
    auto face = [&](const Frame& f) {
        return f.at(static_cast<int>(r.x + 6), static_cast<int>(r.y + r.h / 2));
    };
    ll::Color idle = face(app.shot("button-idle"));
    app.mouseMove(app.windowCentre("LLTest"));
    app.step(1);
    ll::Color hover = face(app.shot("button-hover"));
    EXPECT_GT(hover.r + hover.g + hover.b, idle.r + idle.g + idle.b + 0.05f) << "hover lightens";
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    ll::Vec2 at = app.windowCentre("LLTest");
    e.button.x = static_cast<int>(at.x);
    e.button.y = static_cast<int>(at.y);
    SDL_PushEvent(&e);
    app.step(1);
    ll::Color pressed = face(app.shot("button-pressed"));
    EXPECT_LT(pressed.r + pressed.g + pressed.b, idle.r + idle.g + idle.b - 0.03f)
        << "press darkens";
}

TEST(Keyboard, EscapeIsTheBackKey) {
    REQUIRE_DISPLAY();
    RenderApp app;
    app.goHome();
    app.click("Settings");
    app.key(SDLK_ESCAPE);
    EXPECT_TRUE(app.active("mainScreenPanel"));
    EXPECT_FALSE(app.active("settingsPanel"));
}

TEST(Keyboard, KeysHaveTheirNames) {
    struct {
        int key;
        const char* name;
    } cases[] = {{SDLK_ESCAPE, "Escape"},  {SDLK_RETURN, "Return"}, {SDLK_UP, "UpArrow"},
                 {SDLK_LEFT, "LeftArrow"}, {SDLK_w, "W"},           {SDLK_1, "Alpha1"},
                 {SDLK_SPACE, "Space"}};
    for (auto& c : cases) EXPECT_EQ(ll::DesktopPlayer::keyName(c.key), c.name);
}

TEST(Window, ClosingItQuits) {
    REQUIRE_DISPLAY();
    RenderApp app;
    app.step(1);
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    app.player->frame(1.0 / 60);
    EXPECT_TRUE(app.engine().app().quitRequested());
}

TEST(Driver, ScreenshotWritesTheFrameAsPng) {
    REQUIRE_DISPLAY();
    RenderApp app;
    app.step(2);
    std::filesystem::create_directories(LL_SHOT_DIR);
    std::string file = std::string(LL_SHOT_DIR) + "/driver-screenshot.png";
    std::remove(file.c_str());
    app.cmd({{"cmd", "screenshot"}, {"file", file}});
    FILE* fp = std::fopen(file.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    unsigned char sig[8] = {};
    ASSERT_EQ(std::fread(sig, 1, 8, fp), 8u);
    std::fclose(fp);
    EXPECT_EQ(sig[1], 'P');
    EXPECT_EQ(sig[2], 'N');
    EXPECT_EQ(sig[3], 'G');
    auto bad = app.driver->handle({{"cmd", "screenshot"}, {"file", "/nonexistent-folder/x.png"}});
    EXPECT_FALSE(bad["ok"].get<bool>());
}
