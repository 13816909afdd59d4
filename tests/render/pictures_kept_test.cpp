// Pictures stay while their scene is shown and leave with it: a sign page
// opened again is not read again, the next scene keeps only what it draws,
// and past the budget the pictures drawn longest ago make room as new ones
// load, never one the frame is drawing; a shelved picture comes back with
// the same pixels.
#include "platform/render/gl/textures.h"
#include "render/render_app.h"

#include <epoxy/gl.h>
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
    // The dozen signs in view (and those read ahead), ~200 kB each.
    EXPECT_GT(sprites.bytesKept(), 2u << 20);

    app.click("mandatorySignsBack");
    app.click("cautonarySignsBtn");
    app.step(3);
    app.click("cautonarySignsBack");
    app.step(300);  // five seconds on the panel
    const long long loadsBefore = sprites.loads(), restoresBefore = sprites.restores();
    EXPECT_GT(loadsBefore, loads);
    // The second page pushed the first past the budget: its textures went,
    // its signs stayed packed.
    EXPECT_GT(sprites.bytesPacked(), 0u);
    app.click("mandatorySignsBtn");
    app.step(3);
    EXPECT_EQ(sprites.loads(), loadsBefore) << "the page's signs were read again";
    EXPECT_GT(sprites.restores(), restoresBefore) << "the page was never shelved";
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
    EXPECT_GT(sprites.bytesKept(), 2u << 20);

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

// A picture outside its clip is neither drawn nor read; one that is in
// view must be drawn whatever way it came in (a jump of the scrollbar, a
// page opened at the top).
TEST(PicturesKept, EverySignInViewOfAScrolledPageIsDrawn) {
    REQUIRE_DISPLAY();
    RenderApp app;
    app.goHome();
    app.click("StartBtn");
    app.click("CategarySignsBtn");
    app.click("mandatorySignsBtn");
    app.step(3);
    const std::string page = "Canvas/mandatorySignsPanel/";
    std::vector<std::string> pictures;
    const ll::Json found = app.cmd({{"cmd", "find"}, {"name", "Picture"}});
    for (const auto& o : found["objects"]) {
        std::string path = o["path"].get<std::string>();
        if (path.rfind(page, 0) == 0) pictures.push_back(path);
    }
    ASSERT_GT(pictures.size(), 30u);
    ll::SpriteCache& sprites = app.player->renderer().sprites();
    const long long opened = sprites.loads();

    for (float value : {1.0f, 0.45f, 0.0f}) {
        app.cmd({{"cmd", "setValue"}, {"path", page + "Content/Scrollbar"}, {"value", value}});
        app.step(1);
        Frame f = app.shot("pictures-in-view-" + std::to_string(value));
        const ll::Rect clip = app.pixelsOf(page + "Content");
        int inView = 0;
        for (const std::string& path : pictures) {
            ll::Rect r = app.pixelsOf(path);
            if (r.y < clip.y || r.y + r.h > clip.y + clip.h) continue;
            ++inView;
            // The card's own colour just above the picture; a sign drawn
            // covers a good part of its rect with colours of its own.
            ll::Color card = f.at(static_cast<int>(r.x + r.w / 2), static_cast<int>(r.y) - 4);
            EXPECT_LT(f.share(r, card), 0.95f) << path << " is not drawn at " << value;
        }
        EXPECT_GE(inView, 4) << value;
    }
    EXPECT_GT(sprites.loads(), opened) << "the end of the page was read with the page";
}

namespace {

// The texels of one level of a texture, as the GPU holds them.
std::vector<unsigned char> texels(const ll::Texture& t, int level) {
    std::vector<unsigned char> px(
        static_cast<std::size_t>(std::max(1, t.width >> (t.firstLevel + level))) *
        static_cast<std::size_t>(std::max(1, t.height >> (t.firstLevel + level))) * 4);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

}  // namespace

TEST(PicturesKept, AShelvedPictureComesBackTheSameAndIsReadAgainWhenDrawnLarger) {
    REQUIRE_DISPLAY();
    RenderApp app;  // its window's GL context is current
    const std::string sign = "signs/mandatory/stop";
    // No room for a texture not drawn in the last two frames.
    ll::SpriteCache cache(app.engine().assetDir(), 1);
    const ll::Texture& small = cache.get(sign, 100, 100);
    ASSERT_TRUE(small);
    ASSERT_EQ(small.firstLevel, 1);  // 384 px drawn at 100: its largest level is never sampled
    const std::vector<unsigned char> level1 = texels(small, 0), level2 = texels(small, 1);
    for (int i = 0; i < 3; ++i) cache.endFrame();
    EXPECT_EQ(cache.bytesKept(), 0u);
    EXPECT_GT(cache.bytesPacked(), 0u);

    const long long loads = cache.loads();
    const ll::Texture& back = cache.get(sign, 100, 100);
    ASSERT_TRUE(back);
    EXPECT_EQ(cache.loads(), loads) << "read from its file, not from what was packed";
    EXPECT_EQ(cache.restores(), 1);
    EXPECT_EQ(back.firstLevel, 1);
    EXPECT_TRUE(texels(back, 0) == level1);
    EXPECT_TRUE(texels(back, 1) == level2);

    // Shelved again and drawn at its full size: the packed levels lack the
    // largest, so the file is read, and the levels below are the same.
    for (int i = 0; i < 3; ++i) cache.endFrame();
    const ll::Texture& full = cache.get(sign, 384, 384);
    ASSERT_TRUE(full);
    EXPECT_EQ(cache.loads(), loads + 1);
    EXPECT_EQ(full.firstLevel, 0);
    EXPECT_TRUE(texels(full, 1) == level1);

    // Past the budget of packed pictures a shelved one goes whole.
    ll::SpriteCache tight(app.engine().assetDir(), 1, 1);
    ASSERT_TRUE(tight.get(sign, 100, 100));
    for (int i = 0; i < 3; ++i) tight.endFrame();
    EXPECT_EQ(tight.bytesPacked(), 0u);
    ASSERT_TRUE(tight.get(sign, 100, 100));
    EXPECT_EQ(tight.loads(), 2);
    EXPECT_EQ(tight.restores(), 0);
}
