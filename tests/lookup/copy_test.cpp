// Copying a laid-out object at run time, as the recent list copies its item.
#include "platform/core/clone.h"
#include "platform/core/scene_loader.h"
#include "platform/ui/widgets.h"
#include "registry/PlatformComponents.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

TEST(Instantiate, CopiesTheTreeItsFieldsAndItsInnerReferences) {
    ll::registerPlatformComponents();
    auto scene = ll::loadSceneText(R"({ "objects": [
        { "name": "Other", "components": [ { "type": "Text", "text": "elsewhere" } ] },
        { "name": "List" },
        { "name": "Item", "active": false, "tag": "Row", "rect": { "pos": [3, 4], "size": [50, 20] },
          "components": [ { "type": "Toggle", "isOn": false, "graphic": "Item/Face" },
                          { "type": "ScrollRect", "content": "Other" } ],
          "children": [ { "name": "Face", "components": [ { "type": "Text", "text": "KA01A1", "fontSize": 31 } ] } ] }
      ] })",
                                   "test", "Test", LL_SOURCE_DIR "/assets", nullptr);
    ll::Object* item = scene->findPath("Item");
    ll::Object* list = scene->findPath("List");
    ASSERT_TRUE(item && list);
    int heard = 0;
    item->getComponent<ll::Toggle>()->onValueChanged.add([&](bool) { ++heard; });

    ll::Object* copy = ll::instantiate(*item, *list);
    ASSERT_EQ(list->childCount(), 1u);
    EXPECT_EQ(copy, list->child(0));
    EXPECT_EQ(copy->path(), "List/Item");
    EXPECT_FALSE(copy->activeSelf());
    EXPECT_EQ(copy->tag(), "Row");
    EXPECT_EQ(copy->rect().anchoredPosition, (ll::Vec2{3, 4}));
    ASSERT_EQ(copy->childCount(), 1u);
    auto* text = copy->child(0)->getComponent<ll::Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "KA01A1");
    EXPECT_EQ(text->fontSize, 31);
    EXPECT_NE(text, item->child(0)->getComponent<ll::Text>());

    auto* toggle = copy->getComponent<ll::Toggle>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isOn);
    EXPECT_EQ(toggle->graphic.get(), copy->child(0));  // inside the copy: its own child
    EXPECT_EQ(copy->getComponent<ll::ScrollRect>()->content.get(),
              scene->findPath("Other"));  // outside: kept
    // Run-time listeners stay with the original.
    toggle->setIsOn(true);
    EXPECT_EQ(heard, 0);
}
