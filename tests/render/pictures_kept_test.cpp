// Pictures stay while their scene is shown and leave with it: a sign page
// opened again is not read again, the next scene keeps only what it draws,
// and past the budget the pictures drawn longest ago make room as new ones
// load, never one the frame is drawing.
#include "platform/render/gl/textures.h"
#include "render/render_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using lltest::Frame;
using lltest::RenderApp;

TEST(PicturesKept, ASignPageOpenedAgainIsNotReadAgainAndDrawsTheSame) {
    REQUIRE_DISPLAY();
    RenderApp app;
    app.goHome();
    app.click("StartBtn");
    app.click("CategarySignsBtn");
    app.click("mandatorySignsBtn");
    app.step(3);
    Frame first = app.shot("pictures-kept-first");
    ll::SpriteCache& sprites = app.player->renderer().sprites();
    const long long loads = sprites.loads();
    // Forty-odd signs of a few hundred kB each.
    EXPECT_GT(sprites.bytesKept(), 4u << 20);

    app.click("mandatorySignsBack");
    app.click("cautonarySignsBtn");
    app.step(3);
    app.click("cautonarySignsBack");
    app.step(300);  // five seconds on the panel
    const long long loadsBefore = sprites.loads();
    EXPECT_GT(loadsBefore, loads);
    app.click("mandatorySignsBtn");
    app.step(3);
    EXPECT_EQ(sprites.loads(), loadsBefore) << "the page's signs were read again";
    Frame again = app.shot("pictures-kept-again");
    ASSERT_EQ(again.rgba.size(), first.rgba.size());
    EXPECT_TRUE(again.rgba == first.rgba);
}

TEST(PicturesKept, TheNextSceneKeepsOnlyThePicturesItDraws) {
    REQUIRE_DISPLAY();
    RenderApp app;
    app.goHome();
    app.click("StartBtn");
    app.click("CategarySignsBtn");
    app.click("mandatorySignsBtn");
    app.step(3);
    ll::SpriteCache& sprites = app.player->renderer().sprites();
    EXPECT_GT(sprites.bytesKept(), 4u << 20);

    // The exit screen draws a few pictures of its own; the signs go with
    // the home scene.
    app.engine().scenes().load("ExitScene");
    app.step(4);
    ASSERT_EQ(app.scene(), "ExitScene");
    const std::size_t exitBytes = sprites.bytesKept();
    EXPECT_LT(exitBytes, 2u << 20);
    app.step(200);
    EXPECT_EQ(sprites.bytesKept(), exitBytes) << "the exit screen's own pictures stay";
}

TEST(PicturesKept, PastTheBudgetTheOldestMakeRoomButNotThoseOfTheFrame) {
    REQUIRE_DISPLAY();
    RenderApp app;  // its window's GL context is current
    std::vector<std::string> signs;
    for (const auto& f :
         std::filesystem::directory_iterator(app.engine().assetDir() + "/signs/mandatory"))
        if (f.path().extension() == ".svg" && signs.size() < 12)
            signs.push_back("signs/mandatory/" + f.path().stem().string());
    ASSERT_EQ(signs.size(), 12u);

    // Room for about three signs of 384 × 384 with their mipmaps.
    const std::size_t budget = 2500u << 10;
    ll::SpriteCache cache(app.engine().assetDir(), budget);
    // Four signs drawn in one frame all stay, whatever the budget.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(cache.get(signs[i]));
    EXPECT_GT(cache.bytesKept(), budget);
    cache.endFrame();
    EXPECT_GT(cache.bytesKept(), budget) << "what the last frame drew went";
    cache.endFrame();
    EXPECT_LE(cache.bytesKept(), budget);

    // A frame of four new signs: the old ones make room as they load.
    cache.endFrame();
    const long long loads = cache.loads();
    for (int i = 4; i < 8; ++i) EXPECT_TRUE(cache.get(signs[i]));
    EXPECT_LE(cache.bytesKept(), 4 * (800u << 10));
    cache.endFrame();
    // Each of the last frame's signs is still there, none read again.
    for (int i = 4; i < 8; ++i) EXPECT_TRUE(cache.get(signs[i]));
    EXPECT_EQ(cache.loads(), loads + 4);
}
