// The portrait layout: the frame a screen's shape gives, the second rect and
// the layout-only objects of scene files, and lines that close up in both.
#include "platform/core/scene_loader.h"
#include "platform/core/scenes.h"
#include "platform/ui/line_layout.h"
#include "platform/ui/widgets.h"
#include "registry/AppScripts.h"

#include <gtest/gtest.h>

namespace {

std::string assets() {
    return std::string(LL_SOURCE_DIR) + "/assets";
}

// Restores the landscape frame after each test.
class Portrait : public ::testing::Test {
  protected:
    void TearDown() override { ll::setUiFrame({}); }
};

}  // namespace

TEST_F(Portrait, AScreenTallerThanWideIsLaidOut720UnitsAcrossWhereTheSceneHasALayoutForIt) {
    struct Case {
        int w, h;
        bool sceneHasOne;
        bool portrait;
        ll::Vec2 size;
    };
    const Case cases[] = {
        {1280, 720, true, false, {1280, 720}},
        {412, 915, true, true, {720, 720.0f * 915 / 412}},
        {360, 640, true, true, {720, 1280}},
        {412, 915, false, false, {1280, 720}},  // a scene without one: letterboxed
        {900, 1000, true, false, {1280, 720}},  // nearly square: landscape
    };
    for (const Case& c : cases) {
        ll::UiFrame f = ll::uiFrameFor(c.w, c.h, c.sceneHasOne);
        EXPECT_EQ(f.portrait, c.portrait) << c.w << "x" << c.h;
        EXPECT_NEAR(f.size.x, c.size.x, 0.01f) << c.w << "x" << c.h;
        EXPECT_NEAR(f.size.y, c.size.y, 0.01f) << c.w << "x" << c.h;
    }
    // A notch: 24 pixels at the top of a 412-pixel-wide portrait screen are
    // 42 units; in landscape the bars beside the picture already cover a
    // notch of 30 pixels.
    EXPECT_NEAR(ll::uiFrameFor(412, 915, true, 0, 24).insetTop, 24 * 720.0f / 412, 0.01f);
    EXPECT_EQ(ll::uiFrameFor(915, 412, true, 30).insetLeft, 0);
    EXPECT_NEAR(ll::uiFrameFor(915, 412, true, 120).insetLeft,
                (120 - (915 - 1280 * 412 / 720.0f) / 2) * 720 / 412.0f, 0.01f);
}

TEST_F(Portrait, ObjectsTakeTheirPortraitRectTheirTemplatesOnesAndShowInTheirLayoutOnly) {
    registerAppScripts();
    const std::string text = R"({
      "templates": { "card": { "name": "${n}", "rect": { "anchor": [0, 0], "pivot": [0, 0], "size": [300, 100] },
                               "portrait": { "rect": { "size": [600, 140] } } } },
      "objects": [ { "name": "Canvas", "components": [ { "type": "Canvas", "portrait": true } ], "children": [
        { "name": "Head", "rect": { "anchor": [0, 0], "pivot": [0, 0], "pos": [100, 20], "size": [400, 60] },
          "portrait": { "rect": { "pos": [60, 40] } },
          "components": [ { "type": "Text", "text": "x", "fontSize": 24, "portraitFontSize": 32 } ] },
        { "use": "card", "vars": { "n": "A" }, "rect": { "pos": [40, 200] }, "portrait": { "rect": { "pos": [60, 300] } } },
        { "name": "Wide", "shownIn": "landscape", "rect": { "stretch": true },
          "components": [ { "type": "Image" }, { "type": "Button" } ] },
        { "name": "Tall", "shownIn": "portrait", "rect": { "stretch": true },
          "components": [ { "type": "Image" }, { "type": "Button" } ] } ] } ] })";
    ll::SceneManager scenes;
    auto scene = ll::loadSceneText(text, "p.json", "P", assets(), nullptr);
    ll::Object& head = *scene->findPath("Canvas/Head");
    ll::Object& card = *scene->findPath("Canvas/A");
    auto rect = [](ll::Object& o) {
        ll::Rect r = ll::layoutRect(o);
        return std::vector<float>{r.x, r.y, r.w, r.h};
    };
    EXPECT_EQ(rect(head), (std::vector<float>{100, 20, 400, 60}));
    EXPECT_EQ(rect(card), (std::vector<float>{40, 200, 300, 100}));
    ll::setUiFrame(ll::uiFrameFor(720, 1280, true));
    EXPECT_EQ(rect(head), (std::vector<float>{60, 40, 400, 60}))
        << "its own rect under the keys given";
    EXPECT_EQ(rect(card), (std::vector<float>{60, 300, 600, 140})) << "the template's and its own";
    EXPECT_EQ(head.getComponent<ll::Text>()->portraitFontSize, 32);
    EXPECT_TRUE(scene->findPath("Canvas/Tall")->shownInLayout());
    EXPECT_FALSE(scene->findPath("Canvas/Wide")->shownInLayout());
    ll::setUiFrame({});
    EXPECT_FALSE(scene->findPath("Canvas/Tall")->shownInLayout());
    EXPECT_TRUE(scene->findPath("Canvas/Wide")->shownInLayout());

    // A screen's portrait layout given in one place, by the objects' paths.
    auto byPath = ll::loadSceneText(
        R"({"objects":[{"name":"Canvas","children":[{"name":"T","rect":{"anchor":[0,0],"pivot":[0,0],"pos":[10,20],"size":[100,40]},
              "components":[{"type":"Text","text":"x","fontSize":20}]}]}],
            "portraitLayout":{"Canvas/T":{"rect":{"pos":[30,40]},"fontSize":30,"shownIn":"portrait"}}})",
        "q.json", "Q", assets(), nullptr);
    ll::Object& t = *byPath->findPath("Canvas/T");
    EXPECT_EQ(rect(t), (std::vector<float>{10, 20, 100, 40}));
    EXPECT_FALSE(t.shownInLayout());
    ll::setUiFrame(ll::uiFrameFor(720, 1280, true));
    EXPECT_EQ(rect(t), (std::vector<float>{30, 40, 100, 40}));
    EXPECT_EQ(t.getComponent<ll::Text>()->portraitFontSize, 30);
    EXPECT_TRUE(t.shownInLayout());

    const char* bad[] = {R"({"objects":[{"name":"X","shownIn":"sideways"}]})",
                         R"({"objects":[{"name":"X","portrait":{"pos":[1,2]}}]})",
                         R"({"objects":[{"name":"X"}],"portraitLayout":{"Y":{}}})",
                         R"({"objects":[{"name":"X"}],"portraitLayout":{"X":{"size":[1,2]}}})",
                         R"({"objects":[{"name":"X"}],"portraitLayout":{"X":{"fontSize":30}}})"};
    for (const char* b : bad)
        EXPECT_THROW(ll::loadSceneText(b, "b.json", "B", assets(), nullptr), ll::SceneLoadError)
            << b;
}

TEST_F(Portrait, ALineClosesUpInBothLayoutsWhenOneOfItsItemsIsHidden) {
    ll::Object panel("Panel");
    panel.rect();
    std::vector<ll::Object*> items;
    for (int i = 0; i < 3; ++i) {
        ll::Object* o = panel.addChild("B" + std::to_string(i)).get();
        o->rect().anchoredPosition = {0, 100.0f * static_cast<float>(i)};
        o->portraitRect().anchoredPosition = {0, 200.0f * static_cast<float>(i)};
        items.push_back(o);
    }
    ll::hideInLine(*items[1], ll::Axis::Vertical);
    // The two left keep their step, centred where the three were.
    EXPECT_EQ(items[0]->landscapeRect().anchoredPosition.y, 50);
    EXPECT_EQ(items[2]->landscapeRect().anchoredPosition.y, 150);
    ll::setUiFrame(ll::uiFrameFor(720, 1280, true));
    EXPECT_EQ(items[0]->rect().anchoredPosition.y, 100) << "and so in the portrait layout";
    EXPECT_EQ(items[2]->rect().anchoredPosition.y, 300);
}
