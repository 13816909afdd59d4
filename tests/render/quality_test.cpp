// Graphics quality in the window: a lower level draws the 3D scene at a lower
// resolution under an interface drawn whole; Auto draws at the level it reports.
#include "platform/app/graphics_quality.h"
#include "platform/render/gl/pass3d.h"
#include "render/render_app.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using lltest::Frame;
using lltest::RenderApp;

namespace {

struct Drawn {
    Frame frame;
    int sceneWidth = 0, sceneHeight = 0;
    ll::Rect button;  // the opaque "Reset car" button, framebuffer pixels
};

Drawn testGround(ll::QualitySetting q, const char* name) {
    RenderApp app(
        {.prefs = {{ll::GraphicsQuality::kPrefKey, static_cast<int>(q)}}, .scene = "TestGround"});
    app.step(3);
    Drawn d;
    d.frame = app.shot(name);
    d.sceneWidth = app.player->renderer().pass3d().sceneWidth();
    d.sceneHeight = app.player->renderer().pass3d().sceneHeight();
    d.button = app.pixelsOf("ResetCar");
    return d;
}

// Pixels of a rect that differ by more than `tolerance` levels in a channel.
int differing(const Frame& a, const Frame& b, ll::Rect r, int tolerance = 2) {
    int n = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y)
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x) {
            const unsigned char* p =
                a.rgba.data() + (static_cast<std::size_t>(y) * a.width + x) * 4;
            const unsigned char* q =
                b.rgba.data() + (static_cast<std::size_t>(y) * b.width + x) * 4;
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p[c]) - int(q[c])) > tolerance) {
                    ++n;
                    break;
                }
        }
    return n;
}

}  // namespace

TEST(GraphicsQuality, BatterySaverDrawsTheSceneAtHalfResolutionUnderASharpInterface) {
    REQUIRE_DISPLAY();
    Drawn high = testGround(ll::QualitySetting::High, "quality-high");
    Drawn saver = testGround(ll::QualitySetting::BatterySaver, "quality-battery-saver");
    EXPECT_EQ(high.sceneWidth, 1280);
    EXPECT_EQ(high.sceneHeight, 720);
    EXPECT_EQ(saver.sceneWidth, 640);
    EXPECT_EQ(saver.sceneHeight, 360);

    // The interface is the same, pixel for pixel, inside an opaque control.
    ll::Rect inside{high.button.x + 6, high.button.y + 6, high.button.w - 12, high.button.h - 12};
    EXPECT_EQ(differing(high.frame, saver.frame, inside), 0);
    // The scene is all there, stretched: the same picture broadly, not the same pixels.
    ll::Rect yard{300, 250, 680, 150};
    EXPECT_GT(differing(high.frame, saver.frame, yard), 500);
    EXPECT_GT(saver.frame.distinctColours(), 200);
    ll::Color skyHigh = high.frame.at(640, 100), skySaver = saver.frame.at(640, 100);
    EXPECT_NEAR(skyHigh.b, skySaver.b, 0.05f);
    EXPECT_GT(saver.frame.share({0, 0, 1280, 60}, skyHigh, 0.08f),
              high.frame.share({0, 0, 1280, 60}, skyHigh, 0.08f) * 0.8f);
}

TEST(GraphicsQuality, AutoDrawsTheSceneAtTheLevelItReports) {
    REQUIRE_DISPLAY();
    // Frames of 50 ms, three times the budget, on any machine: Auto steps
    // down to the floor in two moves and stays there; the wall clock plays no part.
    RenderApp app(
        {.prefs = {{ll::GraphicsQuality::kPrefKey, 0}}, .scene = "TestGround", .frameTime = 0.05});
    const int lowest = static_cast<int>(ll::GraphicsQuality::levels().size()) - 1;
    app.step(90);
    ll::Json g = app.cmd({{"cmd", "graphics"}});
    EXPECT_EQ(g["setting"], "auto");
    EXPECT_EQ(g["level"], lowest);
    EXPECT_EQ(g["changes"], 2) << "a level fitted to the first window, then the floor";
    EXPECT_NEAR(g["medianMs"].get<double>(), 50, 1e-6);
    const auto& level = ll::GraphicsQuality::levels()[g["level"].get<std::size_t>()];
    EXPECT_EQ(g["scale"].get<float>(), level.scale);
    const ll::Pass3D& pass = app.player->renderer().pass3d();
    EXPECT_EQ(pass.sceneWidth(), std::lround(1280 * level.scale));
    EXPECT_EQ(pass.sceneHeight(), std::lround(720 * level.scale));
    Frame f = app.shot("quality-auto");
    EXPECT_GT(f.distinctColours(), 200);
}
