// The three road-sign pages of the home screen: each shows its group's signs
// from the sign index, with pictures and names, in a grid that scrolls.
#include "support/test_app.h"

#include "platform/core/files.h"
#include "platform/core/json.h"

#include <gtest/gtest.h>

using ll::Json;
using lltest::TestApp;

namespace {

struct Page {
    const char* group;
    const char* panel;
    const char* button;
};

void PrintTo(const Page& p, std::ostream* os) {
    *os << p.group;
}

class SignPage : public ::testing::TestWithParam<Page> {};

double bottom(const Json& r) {
    return r[1].get<double>() + r[3].get<double>();
}

}  // namespace

TEST_P(SignPage, ShowsEverySignOfItsGroupWithItsNameAndScrolls) {
    const Page& page = GetParam();
    auto index =
        ll::parseJson(*ll::readFile(std::string(LL_SOURCE_DIR) + "/assets/signs/index.json"));
    ASSERT_TRUE(index);
    std::vector<Json> signs;
    for (auto& s : (*index)["signs"])
        if (s["group"] == page.group) signs.push_back(s);
    ASSERT_FALSE(signs.empty());

    TestApp app;
    app.goHome();
    app.click("StartBtn");
    app.click("CategarySignsBtn");
    app.click(page.button);
    const std::string content = std::string(page.panel) + "/Content";
    ASSERT_TRUE(app.active(content));

    Json grid = app.get(content + "/Grid");
    ASSERT_EQ(grid["children"].size(), signs.size());
    for (std::size_t i = 0; i < signs.size(); ++i) {
        const std::string id = signs[i]["id"];
        SCOPED_TRACE(id);
        EXPECT_EQ(grid["children"][i], id);
        const std::string cell = content + "/Grid/" + id;
        EXPECT_EQ(app.get(cell + "/Picture")["sprite"],
                  std::string("signs/") + page.group + "/" + id);
        EXPECT_EQ(app.get(cell + "/Name")["text"], signs[i]["name"]);
    }

    // The grid is taller than the page; the scrollbar brings its last row into view.
    Json view = app.get(content)["rect"];
    const std::string last = content + "/Grid/" + signs.back()["id"].get<std::string>();
    const std::string first = content + "/Grid/" + signs.front()["id"].get<std::string>();
    EXPECT_GT(bottom(app.get(last)["rect"]), bottom(view));
    app.cmd({{"cmd", "setValue"}, {"path", content + "/Scrollbar"}, {"value", 1.0}});
    app.step();
    EXPECT_NEAR(bottom(app.get(last)["rect"]), bottom(view), 0.5);
    EXPECT_LT(bottom(app.get(first)["rect"]), view[1].get<double>());

    app.back();
    EXPECT_TRUE(app.active("SignsPanel"));
}

INSTANTIATE_TEST_SUITE_P(
    Groups, SignPage,
    ::testing::Values(Page{"mandatory", "mandatorySignsPanel", "mandatorySignsBtn"},
                      Page{"cautionary", "cautonarySignsPanel", "cautonarySignsBtn"},
                      Page{"informatory", "informatorySignsPanel", "informatorySignsBtn"}),
    [](const ::testing::TestParamInfo<Page>& p) { return std::string(p.param.group); });

TEST(SignPage, ATappedSignOpensItsMeaningAndWhatToDo) {
    auto index =
        ll::parseJson(*ll::readFile(std::string(LL_SOURCE_DIR) + "/assets/signs/index.json"));
    ASSERT_TRUE(index);
    Json sign;
    for (auto& s : (*index)["signs"])
        if (s["id"] == "compulsory-turn-left-ahead") sign = s;
    ASSERT_TRUE(sign.is_object());

    TestApp app;
    app.goHome();
    app.click("StartBtn");
    app.click("CategarySignsBtn");
    app.click("mandatorySignsBtn");
    EXPECT_FALSE(app.active("signDetail"));
    const std::string cell = "mandatorySignsPanel/Content/Grid/compulsory-turn-left-ahead";
    // Bring the cell into view, then tap it.
    app.cmd(
        {{"cmd", "setValue"}, {"path", "mandatorySignsPanel/Content/Scrollbar"}, {"value", 0.8}});
    app.step();
    app.click(cell);
    ASSERT_TRUE(app.active("signDetail"));
    EXPECT_EQ(app.get("signDetail/Card/Picture")["sprite"],
              "signs/mandatory/compulsory-turn-left-ahead");
    EXPECT_EQ(app.get("signDetail/Card/Name")["text"], sign["name"]);
    EXPECT_EQ(app.get("signDetail/Card/Meaning")["text"], sign["meaning"]);
    EXPECT_EQ(app.get("signDetail/Card/Action")["text"], sign["action"]);

    app.click("signDetail/Card/close");
    EXPECT_FALSE(app.active("signDetail"));
    EXPECT_TRUE(app.active("mandatorySignsPanel"));

    // The back key closes the card first, then leaves the page.
    app.click(cell);
    ASSERT_TRUE(app.active("signDetail"));
    app.back();
    EXPECT_FALSE(app.active("signDetail"));
    EXPECT_TRUE(app.active("mandatorySignsPanel"));
    app.back();
    EXPECT_TRUE(app.active("SignsPanel"));
}

// On a touch screen a finger wobbles: a press that moves a few units is
// still a tap, one that moves further drags the page and opens nothing.
TEST(SignPage, ATapThatWobblesStaysATapAndADragScrollsInstead) {
    TestApp app;
    app.goHome();
    app.click("StartBtn");
    app.click("CategarySignsBtn");
    app.click("mandatorySignsBtn");
    const std::string grid = "mandatorySignsPanel/Content/Grid";
    Json cells = app.get(grid)["children"];
    ASSERT_GT(cells.size(), 8u);
    const std::string cell = grid + "/" + cells[1].get<std::string>();
    Json r = app.get(cell)["rect"];
    const float x = r[0].get<float>() + r[2].get<float>() / 2;
    const float y = r[1].get<float>() + r[3].get<float>() / 2;

    app.cmd({{"cmd", "pointerDown"}, {"pointer", 1}, {"at", {x, y}}});
    app.cmd({{"cmd", "pointerMove"}, {"pointer", 1}, {"at", {x + 3, y - 4}}});
    app.cmd({{"cmd", "pointerUp"}, {"pointer", 1}});
    EXPECT_TRUE(app.active("signDetail"));
    app.click("signDetail/Card/close");

    const float gridTop = app.get(grid)["rect"][1].get<float>();
    app.cmd({{"cmd", "pointerDown"}, {"pointer", 1}, {"at", {x, y}}});
    for (int i = 1; i <= 4; ++i)
        app.cmd({{"cmd", "pointerMove"},
                 {"pointer", 1},
                 {"at", {x, y - 25.0f * static_cast<float>(i)}}});
    app.cmd({{"cmd", "pointerUp"}, {"pointer", 1}});
    EXPECT_FALSE(app.active("signDetail"));
    EXPECT_LT(app.get(grid)["rect"][1].get<float>(), gridTop - 90);
}
