// Widgets whose look is the renderer's own: a scroll view clips what lies
// outside it, a scrollbar shows its thumb where its value puts it.
#include "platform/ui/widgets.h"
#include "platform/core/reflect.h"
#include "platform/render/gl/text.h"
#include "platform/render/pictures.h"
#include "render/render_app.h"

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

using lltest::Frame;
using lltest::hex;
using lltest::RenderApp;

namespace {

ll::Object* addRect(ll::Object& parent, const char* name, ll::Rect r) {
    auto o = parent.addChild(name);
    auto& rt = o->rect();
    rt.anchorMin = rt.anchorMax = rt.pivot = {0, 0};
    rt.anchoredPosition = {r.x, r.y};
    rt.sizeDelta = {r.w, r.h};
    return o.get();
}

template <class T>
T* add(ll::Object& o, const char* type) {
    return static_cast<T*>(o.addComponent(ll::Registry::instance().find(type)->make()));
}

}  // namespace

TEST(Widgets, ScrollViewClipsItsContentAndTheScrollbarShowsItsThumb) {
    if (!lltest::displayReady()) GTEST_SKIP() << "no X display and no Xvfb";
    RenderApp app;
    app.step(1);
    ll::Object* canvas = app.engine().scenes().activeScene()->findPath("Canvas");
    ASSERT_NE(canvas, nullptr);

    // A 300×200 view at (100, 100) over content four times as tall, all red.
    ll::Object* view = addRect(*canvas, "View", {100, 100, 300, 200});
    add<ll::ScrollRect>(*view, "ScrollRect");
    ll::Object* content = addRect(*view, "Content", {0, 0, 300, 800});
    auto* img = add<ll::Image>(*content, "Image");
    img->sprite.name = "ui/square";
    img->color = {1, 0, 0, 1};

    // A scrollbar at the right, scrolled to the bottom.
    ll::Object* bar = addRect(*canvas, "Bar", {1000, 100, 24, 400});
    auto* track = add<ll::Image>(*bar, "Image");
    track->sprite.name = "ui/square";
    track->color = hex("#2E4372");
    auto* sb = add<ll::Scrollbar>(*bar, "Scrollbar");
    sb->value = 1;
    sb->size = 0.25f;
    app.step(1);
    Frame f = app.shot("widgets-scroll");

    EXPECT_GT(f.share({110, 110, 280, 180}, hex("#FF0000"), 0.05f), 0.95f)
        << "the view shows its content";
    EXPECT_EQ(f.share({110, 310, 280, 300}, hex("#FF0000"), 0.2f), 0.0f)
        << "content outside the view is drawn";
    EXPECT_GT(f.share({1004, 420, 16, 60}, hex("#FCA311"), 0.1f), 0.8f) << "no thumb at the bottom";
    EXPECT_EQ(f.share({1004, 110, 16, 200}, hex("#FCA311"), 0.1f), 0.0f) << "a thumb at the top";
}

TEST(Widgets, ARawImageShowsAPictureStoredAtRunTime) {
    if (!lltest::displayReady()) GTEST_SKIP() << "no X display and no Xvfb";
    RenderApp app;
    app.step(1);
    ll::Object* canvas = app.engine().scenes().activeScene()->findPath("Canvas");
    std::ifstream in(std::string(LL_ART_DIR) + "/ui/logo.png", std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(png.empty());

    ll::Object* shown = addRect(*canvas, "Promo", {100, 100, 200, 200});
    auto* raw = add<ll::RawImage>(*shown, "RawImage");
    raw->texture.name = ll::storeRuntimePicture("promo", png);
    ll::Object* broken = addRect(*canvas, "Broken", {900, 100, 200, 200});
    add<ll::RawImage>(*broken, "RawImage")->texture.name =
        ll::storeRuntimePicture("broken", "not a picture");
    app.step(1);
    Frame f = app.shot("widgets-runtime-picture");
    EXPECT_GT(f.share({150, 150, 100, 100}, hex("#FCA311"), 0.08f), 0.1f)
        << "the stored picture is not drawn";
    EXPECT_GT(f.share({900, 100, 200, 200}, hex("#14213D"), 0.03f), 0.95f)
        << "broken bytes drew something";

    // New bytes under the same name replace the picture.
    std::ifstream in2(std::string(LL_ART_DIR) + "/ui/square.png", std::ios::binary);
    std::string square((std::istreambuf_iterator<char>(in2)), std::istreambuf_iterator<char>());
    ll::storeRuntimePicture("promo", square);
    app.step(1);
    Frame g = app.shot("widgets-runtime-picture-replaced");
    EXPECT_GT(g.share({150, 150, 100, 100}, ll::Color::white(), 0.05f), 0.9f);
    ll::forgetRuntimePicture("promo");
    ll::forgetRuntimePicture("broken");
}

// However long a text, what is laid out is what fits its rect with a margin:
// a lookup value of 900 KB in a 500×40 row makes a texture of about that row.
// A picture drawn upright on whole pixels at a size not its own is drawn
// from a copy at that size from its second frame on, which looks the same.
TEST(Widgets, APictureDrawnFromItsCopyAtItsSizeLooksTheSame) {
    REQUIRE_DISPLAY();
    RenderApp app;
    app.step(1);
    ll::Object* canvas = app.engine().scenes().activeScene()->findPath("Canvas");
    ASSERT_NE(canvas, nullptr);
    // Only these pictures show: the splash's own animate.
    for (std::size_t i = 0; i < canvas->childCount(); ++i) canvas->child(i)->setActive(false);
    const ll::Rect rects[] = {{100, 100, 200, 200}, {400, 120, 30, 30}, {500, 100, 150, 90}};
    const char* names[] = {"Large", "Small", "Stretched"};
    for (int i = 0; i < 3; ++i)
        add<ll::Image>(*addRect(*canvas, names[i], rects[i]), "Image")->sprite.name = "ui/logo";
    app.step(1);
    const ll::UiDrawStats& stats = app.player->renderer().stats();
    Frame first = app.shot("widgets-picture-first");
    app.step(2);
    EXPECT_EQ(stats.pictureCopies, 3) << "the pictures are not drawn from copies";
    Frame kept = app.shot("widgets-picture-kept");
    for (const char* name : names) {
        ll::Rect r = app.pixelsOf(name);
        int differ = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x)
                for (int c = 0; c < 3; ++c) {
                    std::size_t i = (static_cast<std::size_t>(y) * first.width + x) * 4 + c;
                    differ += std::abs(first.rgba[i] - kept.rgba[i]) > 1;
                }
        EXPECT_EQ(differ, 0) << name;
        EXPECT_GT(kept.share(r, hex("#FCA311"), 0.08f), 0.1f) << name << " is not drawn";
    }
}

TEST(Widgets, AHugeTextLaysOutOnlyWhatFitsItsRect) {
    REQUIRE_DISPLAY();
    RenderApp app;
    app.step(1);
    ll::TextCache cache;
    ASSERT_TRUE(cache.hasFont());
    ll::TextStyle style;
    std::string words;
    while (words.size() < 900 * 1024) words += "OWNER NAME ";
    const std::pair<const char*, std::string> cases[] = {
        {"words", words},
        {"one word", std::string(900 * 1024, 'W')},
        {"lines", std::string(200000, '\n') + "end"},
        {"tags",
         [] {
             std::string s;
             while (s.size() < 900 * 1024) s += "<color=#FF0000FF>ab</color>";
             return s;
         }()},
        {"invalid utf-8", std::string("MH12\xff\xfe\xc3 DE1433 ") + std::string(100000, '\x80')},
    };
    for (auto& [name, text] : cases) {
        const ll::Texture& t = cache.get(text, style, 500, 40);
        EXPECT_TRUE(t) << name;
        EXPECT_LE(t.width, 500) << name;
        EXPECT_LE(t.height, 40 + 2 * 16) << name;
    }
}

// Short texts share one texture, each in a rect of its own; a text too tall
// for it has its own. A full atlas hands out textures of their own until a
// frame leaves some of it unused, then starts again.
TEST(Widgets, ShortTextsShareOneAtlasUntilItFills) {
    REQUIRE_DISPLAY();
    RenderApp app;
    app.step(1);
    ll::TextCache cache;
    ASSERT_TRUE(cache.hasFont());
    ll::TextStyle style;
    style.pixelSize = 24;
    ll::Texture a = cache.get("Stop", style, 300, 40), b = cache.get("Give way", style, 300, 40);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a.id, b.id);
    bool apart = a.u1 <= b.u0 || b.u1 <= a.u0 || a.v1 <= b.v0 || b.v1 <= a.v0;
    EXPECT_TRUE(apart);
    EXPECT_GT(a.u1, a.u0);
    EXPECT_GT(a.v1, a.v0);
    ll::Texture tall = cache.get(std::string(40, '\n') + "end", style, 300, 2000);
    ASSERT_TRUE(tall);
    EXPECT_NE(tall.id, a.id);

    // The atlas grows on the way (a texture of its own starts at its corner).
    int n = 0;
    ll::Texture own;
    unsigned atlas = a.id;
    for (; n < 20000 && !own; ++n) {
        ll::Texture t = cache.get("row " + std::to_string(n), style, 300, 40);
        if (t.u0 == 0 && t.v0 == 0)
            own = t;
        else
            atlas = t.id;
    }
    ASSERT_TRUE(own) << "the atlas never filled";
    EXPECT_NE(own.id, atlas);
    cache.endFrame();  // everything in it was drawn this frame: it stays
    EXPECT_EQ(cache.get("Stop", style, 300, 40).id, atlas);
    EXPECT_NE(cache.get("one more", style, 300, 40).id, atlas);
    cache.endFrame();  // most of it unused now: it starts again
    ll::Texture again = cache.get("after", style, 300, 40);
    EXPECT_EQ(again.id, atlas);
    EXPECT_EQ(again.u0 * 1024, 1.0f);
    EXPECT_EQ(again.v0 * 1024, 1.0f);
}

// The texels a text of the atlas covers, read back from its texture.
std::vector<unsigned char> atlasTexels(const ll::Texture& t) {
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, t.id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    std::vector<unsigned char> all(static_cast<std::size_t>(w) * h * 4), out;
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
    int x0 = static_cast<int>(std::lround(t.u0 * w)), x1 = static_cast<int>(std::lround(t.u1 * w));
    int y0 = static_cast<int>(std::lround(t.v0 * h)), y1 = static_cast<int>(std::lround(t.v1 * h));
    for (int y = y0; y < y1; ++y)
        out.insert(out.end(), all.begin() + (static_cast<std::ptrdiff_t>(y) * w + x0) * 4,
                   all.begin() + (static_cast<std::ptrdiff_t>(y) * w + x1) * 4);
    return out;
}

// The atlas starts small and grows as texts fill it: the texts placed
// before keep their pixels, at coordinates of the taller texture, and the
// outgrown texture stays until the frame that drew from it has ended. It
// shrinks again when texts leave it.
TEST(Widgets, TheTextAtlasGrowsKeepingItsTexts) {
    REQUIRE_DISPLAY();
    RenderApp app;
    app.step(1);
    ll::TextCache cache;
    ASSERT_TRUE(cache.hasFont());
    ll::TextStyle style;
    style.pixelSize = 24;
    style.color = {0.9f, 0.3f, 0.1f, 1};
    const ll::Texture first = cache.get("Give way ahead", style, 300, 40);
    ASSERT_TRUE(first);
    const std::vector<unsigned char> before = atlasTexels(first);
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(std::any_of(before.begin(), before.end(), [](unsigned char c) { return c != 0; }));

    ll::Texture grown;
    for (int n = 0; n < 2000 && !grown; ++n) {
        ll::Texture t = cache.get("row " + std::to_string(n), style, 300, 40);
        ASSERT_TRUE(t);
        if (t.id != first.id) grown = t;
    }
    ASSERT_TRUE(grown) << "the atlas never grew";
    const ll::Texture again = cache.get("Give way ahead", style, 300, 40);
    EXPECT_EQ(again.id, grown.id);
    EXPECT_LT(again.v1 - again.v0, first.v1 - first.v0);  // the same rows of a taller texture
    EXPECT_EQ(atlasTexels(again), before);
    EXPECT_EQ(glIsTexture(first.id), GL_TRUE);  // quads of this frame may still use it
    cache.endFrame();
    EXPECT_EQ(glIsTexture(first.id), GL_FALSE);
    EXPECT_EQ(atlasTexels(cache.get("Give way ahead", style, 300, 40)), before);

    // Once the rows go unshown for long enough the atlas shrinks back; the
    // text still shown keeps its pixels.
    for (int f = 0; f < 200; ++f) {
        cache.get("Give way ahead", style, 300, 40);
        cache.endFrame();
    }
    const ll::Texture after = cache.get("Give way ahead", style, 300, 40);
    EXPECT_FLOAT_EQ(after.v1 - after.v0, first.v1 - first.v0);
    EXPECT_EQ(atlasTexels(after), before);

    // A new scene starts with the atlas empty and small; a text it shows
    // again is laid out again, with the same pixels.
    int sceneA = 0, sceneB = 0;
    cache.beginFrame(&sceneA, "A");
    for (int n = 0; n < 400; ++n) cache.get("row " + std::to_string(n), style, 300, 40);
    cache.endFrame(&sceneA, "A");
    const long long layouts = cache.layouts();
    cache.beginFrame(&sceneB, "B");
    const ll::Texture inB = cache.get("Give way ahead", style, 300, 40);
    EXPECT_EQ(cache.layouts(), layouts + 1);
    EXPECT_FLOAT_EQ(inB.v1 - inB.v0, first.v1 - first.v0);
    EXPECT_EQ(atlasTexels(inB), before);
}

// The window's wheel events (a mouse wheel; a touchpad's fractions) scroll
// the view under the pointer, and only it.
TEST(Widgets, TheMouseWheelScrollsTheViewUnderThePointer) {
    REQUIRE_DISPLAY();
    RenderApp app;
    app.step(1);
    ll::Object* canvas = app.engine().scenes().activeScene()->findPath("Canvas");
    ASSERT_NE(canvas, nullptr);
    ll::Object* view = addRect(*canvas, "View", {100, 100, 300, 200});
    auto* img = add<ll::Image>(*view, "Image");
    img->sprite.name = "ui/square";
    auto* scroll = add<ll::ScrollRect>(*view, "ScrollRect");
    ll::Object* content = addRect(*view, "Content", {0, 0, 300, 1000});
    scroll->content = content->ref();
    app.step(1);

    app.mouseWheel(app.windowCentre("Canvas/View"), -1.5f);  // towards the user: down
    EXPECT_NEAR(content->rect().anchoredPosition.y, -1.5f * ll::ScrollRect::kUnitsPerNotch, 0.5f);
    app.mouseWheel(app.windowCentre("Canvas/View"), 0.5f);
    EXPECT_NEAR(content->rect().anchoredPosition.y, -1.0f * ll::ScrollRect::kUnitsPerNotch, 0.5f);
    app.mouseWheel(app.player->toWindow({900, 600}), -3);  // outside the view
    EXPECT_NEAR(content->rect().anchoredPosition.y, -1.0f * ll::ScrollRect::kUnitsPerNotch, 0.5f);
    app.mouseWheel(app.windowCentre("Canvas/View"), -100);  // stops at the bottom
    EXPECT_NEAR(content->rect().anchoredPosition.y, -800, 0.5f);
}
