// The driving controls in the window: keys and a game controller (a virtual
// one, through SDL) move the same on-screen controls, and the picture shows
// it.
#include "platform/vehicle/controls.h"
#include "render/render_app.h"

#include <SDL.h>

#include <gtest/gtest.h>

using lltest::RenderApp;

namespace {

float brightness(const lltest::Frame& f, ll::Rect r) {
    double sum = 0;
    int n = 0;
    for (int y = static_cast<int>(r.y); y < r.y + r.h; y += 2)
        for (int x = static_cast<int>(r.x); x < r.x + r.w; x += 2) {
            ll::Color c = f.at(x, y);
            sum += c.r + c.g + c.b;
            ++n;
        }
    return n ? static_cast<float>(sum / n) : 0;
}

}  // namespace

TEST(DrivingControls, AHeldKeyShowsOnThePedalAndTheWheelTurnsOnScreen) {
    REQUIRE_DISPLAY();
    lltest::RenderOptions o;
    o.scene = "TestGround";
    RenderApp app(o);
    app.step(2);
    ll::Rect gas = app.pixelsOf("Controller Buttons/Gas");
    ll::Rect wheel = app.pixelsOf("Controller Buttons/SteeringWheel");
    lltest::Frame idle = app.shot("controls-idle");

    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_w;
    SDL_PushEvent(&e);
    e.key.keysym.sym = SDLK_d;
    SDL_PushEvent(&e);
    app.step(20);
    lltest::Frame held = app.shot("controls-held");
    auto* pedal =
        app.engine().scenes().findPath("Canvas/Controller Buttons/Gas")->getComponent<ll::Pedal>();
    EXPECT_TRUE(pedal->pressing);
    EXPECT_LT(brightness(held, gas), brightness(idle, gas) * 0.85f) << "the held pedal is darker";
    // The wheel's amber mark has left the top of the rim.
    ll::Rect top{wheel.x + wheel.w * 0.4f, wheel.y, wheel.w * 0.2f, wheel.h * 0.12f};
    ll::Color amber = lltest::hex("#FCA311");
    EXPECT_GT(idle.share(top, amber, 0.12f), 0.05f);
    EXPECT_LT(held.share(top, amber, 0.12f), 0.01f);
}

TEST(DrivingControls, AGameControllerPressesTheGasAndSteers) {
    REQUIRE_DISPLAY();
    lltest::RenderOptions o;
    o.scene = "TestGround";
    RenderApp app(o);
    app.step(1);
    // The off-screen window never has the input focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0) GTEST_SKIP() << "no virtual controller: " << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    app.step(2);  // the player sees the controller arrive
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, -32767);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
    app.step(3);
    auto& scenes = app.engine().scenes();
    EXPECT_TRUE(
        scenes.findPath("Canvas/Controller Buttons/Gas")->getComponent<ll::Pedal>()->pressing);
    EXPECT_FLOAT_EQ(scenes.findPath("Canvas/Controller Buttons/SteeringWheel")
                        ->getComponent<ll::SteeringWheel>()
                        ->value,
                    -1.0f);
    EXPECT_EQ(app.cmd({{"cmd", "get"}, {"path", "Car"}})["gear"], "reverse");
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);  // let go
    app.step(3);
    EXPECT_FALSE(
        scenes.findPath("Canvas/Controller Buttons/Gas")->getComponent<ll::Pedal>()->pressing);
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
}
