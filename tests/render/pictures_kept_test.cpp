// Pictures leave with the screen that drew them and come back the same: a
// sign page left for longer than the pictures are kept gives their memory
// back, and opened again it reads them again and draws the same pixels.
#include "platform/render/gl/textures.h"
#include "render/render_app.h"

#include <gtest/gtest.h>

using lltest::Frame;
using lltest::RenderApp;

TEST(PicturesKept, ASignPageLeftGivesItsPicturesBackAndDrawsTheSameOnReturn) {
    REQUIRE_DISPLAY();
    RenderApp app;
    app.goHome();
    app.click("StartBtn");
    app.click("CategarySignsBtn");
    app.step(3);
    ll::SpriteCache& sprites = app.player->renderer().sprites();
    const std::size_t panelBytes = sprites.bytesKept();

    app.click("mandatorySignsBtn");
    app.step(3);
    Frame first = app.shot("pictures-kept-first");
    const std::size_t pageBytes = sprites.bytesKept();
    const long long loadsOnFirstVisit = sprites.loads();
    // Forty-odd signs of a few hundred kB each.
    EXPECT_GT(pageBytes, panelBytes + (4u << 20));

    // Back within the keeping time: nothing is read again.
    app.click("mandatorySignsBack");
    app.step(10);
    app.click("mandatorySignsBtn");
    app.step(3);
    EXPECT_EQ(sprites.loads(), loadsOnFirstVisit);

    // Away for longer: the signs are gone, the panel's own pictures stay.
    app.click("mandatorySignsBack");
    app.step(static_cast<int>(ll::SpriteCache::kKeepFrames) + 5);
    EXPECT_LE(sprites.bytesKept(), panelBytes + (64u << 10));

    app.click("mandatorySignsBtn");
    app.step(3);
    EXPECT_GT(sprites.loads(), loadsOnFirstVisit);
    EXPECT_GT(sprites.bytesKept(), panelBytes + (4u << 20));
    Frame again = app.shot("pictures-kept-again");
    ASSERT_EQ(again.rgba.size(), first.rgba.size());
    EXPECT_TRUE(again.rgba == first.rgba) << "the page read again draws other pixels";
}
