// The screens as a person sees them: each one drawn off-screen, saved as a
// PNG in the build folder and checked where it matters: something is drawn,
// the expected panel is the one showing, the prompt lies over its backdrop.
#include "render/render_app.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>

using ll::Json;
using ll::Rect;
using lltest::Frame;
using lltest::hex;
using lltest::RenderApp;
using lltest::RenderOptions;

namespace {

// The inner part of a rect, clear of rounded corners and shadows.
Rect inset(Rect r, float by) {
    return {r.x + by, r.y + by, r.w - 2 * by, r.h - 2 * by};
}

// A strip along the left edge inside a card: its face colour, clear of text.
Rect edgeStrip(Rect r) {
    return {r.x + 4, r.y + r.h * 0.3f, 8, r.h * 0.4f};
}

const ll::Color kNavy = hex("#14213D"), kCard = hex("#1F2F56"), kAmber = hex("#FCA311");

// Settings under which every control of the home menu and the rating prompt shows.
const Json kEverythingConfigured = {{"developerPage", "https://store.example/store/apps/dev?id=1"},
                                    {"feedbackEmail", "feedback@learnerlane.example"}};

}  // namespace

TEST(Screens, SplashShowsTheLogoTheNameAndAProgressCue) {
    REQUIRE_DISPLAY();
    RenderApp app;
    app.step(2);
    Frame f = app.shot("splash");
    EXPECT_GT(f.distinctColours(), 20);
    EXPECT_GT(f.share({0, 0, 60, 60}, kNavy), 0.95f) << "the page is navy";
    EXPECT_GT(f.share(inset(app.pixelsOf("Canvas/Logo"), 60), kAmber, 0.1f), 0.1f)
        << "the logo is drawn";
    EXPECT_GT(f.share(app.pixelsOf("Canvas/ProductName"), ll::Color::white(), 0.1f), 0.05f)
        << "the name is written";
    EXPECT_GT(f.share(app.pixelsOf("Canvas/Progress"), kAmber, 0.15f), 0.03f)
        << "the progress cue shows";
}

TEST(Screens, TheLoadingIndicatorTurns) {
    REQUIRE_DISPLAY();
    RenderApp app;
    app.step(1);
    Frame a = app.shot("spinner-a");
    app.step(12);
    Frame b = app.shot("spinner-b");
    Rect r = app.pixelsOf("Canvas/Progress");
    int changed = 0;
    for (int y = static_cast<int>(r.y); y < r.y + r.h; ++y)
        for (int x = static_cast<int>(r.x); x < r.x + r.w; ++x) {
            ll::Color p = a.at(x, y), q = b.at(x, y);
            if (std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b) > 0.3f)
                ++changed;
        }
    EXPECT_GT(changed, 50) << "the spinner looks the same after 12 frames";
}

namespace {

struct PanelCase {
    const char* name;
    std::vector<const char*> clicks;  // from the main menu
    const char* panel;                // the panel that must show
    const char* card;                 // an object of it whose face colour is checked
    ll::Color face;
    bool menuHidden;  // the main menu's Start button must be gone
};

void PrintTo(const PanelCase& c, std::ostream* os) {
    *os << c.name;
}

class HomePanels : public ::testing::TestWithParam<PanelCase> {};

}  // namespace

TEST_P(HomePanels, TheExpectedPanelIsTheOneDrawn) {
    REQUIRE_DISPLAY();
    const PanelCase& c = GetParam();
    RenderApp app({.prefs = {{"LevelCompleted", 3}}, .settings = kEverythingConfigured});
    app.goHome();
    // The right end of the Start button, a spot every other panel leaves empty.
    Rect start = app.pixelsOf("StartBtn");
    Rect probe{start.x + start.w - 14, start.y + 10, 8, start.h - 20};
    for (const char* path : c.clicks) app.click(path);
    // The mouse off the panel's controls: what it left hovered is not what is checked.
    app.cmd({{"cmd", "pointerMove"}, {"at", {1270, 710}}});
    app.step(2);
    ASSERT_TRUE(app.active(c.panel));
    Frame f = app.shot(std::string("home-") + c.name);
    EXPECT_GT(f.distinctColours(), 20);
    EXPECT_GT(f.share(edgeStrip(app.pixelsOf(c.card)), c.face, 0.05f), 0.9f)
        << c.card << " is not drawn";
    // The title of the panel is written in light text.
    Rect title = app.pixelsOf(std::string(c.panel) + "/Title");
    if (c.name != std::string("main")) {
        EXPECT_GT(f.share(title, hex("#E5E9F0"), 0.12f), 0.03f) << "no title on " << c.panel;
    }
    if (c.menuHidden) {
        EXPECT_GT(f.share(probe, kNavy, 0.03f), 0.9f) << "the main menu still shows";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Panels, HomePanels,
    ::testing::Values(
        PanelCase{"main", {}, "mainScreenPanel", "StartBtn", kAmber, false},
        PanelCase{
            "category", {"StartBtn"}, "CategarySelectionPanel", "CategaryPracticBtn", kCard, true},
        PanelCase{"levels",
                  {"StartBtn", "CategaryPracticBtn"},
                  "levelSelectionPanel",
                  "SelectLevel:1",
                  kCard,
                  true},
        PanelCase{"signs",
                  {"StartBtn", "CategarySignsBtn"},
                  "SignsPanel",
                  "mandatorySignsBtn",
                  kCard,
                  true},
        PanelCase{"sign-page",
                  {"StartBtn", "CategarySignsBtn", "cautonarySignsBtn"},
                  "cautonarySignsPanel",
                  "cautonarySignsBack",
                  hex("#2E4372"),
                  false},
        PanelCase{
            "settings", {"Settings"}, "settingsPanel", "SteeringSwitch", hex("#2E4372"), true}),
    [](const ::testing::TestParamInfo<PanelCase>& p) {
        std::string n = p.param.name;
        std::replace(n.begin(), n.end(), '-', '_');
        return n;
    });

TEST(Screens, LockedLevelsAreCoveredAndOpenOnesAreNot) {
    REQUIRE_DISPLAY();
    RenderApp app({.prefs = {{"LevelCompleted", 3}}, .settings = kEverythingConfigured});
    app.goHome();
    app.click("StartBtn");
    app.click("CategaryPracticBtn");
    Frame f = app.shot("levels-locks");
    // An open level shows its amber number; a locked one the dark cover.
    EXPECT_GT(f.share(app.pixelsOf("SelectLevel:3"), kAmber, 0.08f), 0.01f);
    EXPECT_LT(f.share(app.pixelsOf("SelectLevel:4"), kAmber, 0.08f), 0.005f);
    EXPECT_LT(f.share(edgeStrip(app.pixelsOf("SelectLevel:4")), kCard, 0.03f), 0.1f)
        << "level 4 is not covered";
}

TEST(Screens, ExitScreenShowsItsCardAndChoices) {
    REQUIRE_DISPLAY();
    RenderApp app;
    app.goHome();
    app.click("Exit");
    app.step(3);
    ASSERT_EQ(app.scene(), "ExitScene");
    Frame f = app.shot("exit");
    EXPECT_GT(f.share(edgeStrip(app.pixelsOf("Canvas/Card")), kCard, 0.03f), 0.9f);
    EXPECT_GT(f.share(edgeStrip(app.pixelsOf("exitNo")), kAmber, 0.05f), 0.9f);
    EXPECT_GT(f.share(edgeStrip(app.pixelsOf("exitYes")), hex("#2E4372"), 0.05f), 0.9f);
}

TEST(Screens, RatingPromptLiesOverItsBackdrop) {
    REQUIRE_DISPLAY();
    RenderApp app({.settings = kEverythingConfigured});
    app.goHome();
    Frame before = app.shot("rate-before");
    app.click("mainScreenPanel/ShowRate");
    app.step(30);
    ASSERT_TRUE(app.active("RateUs/panel"));
    Frame f = app.shot("rate-prompt");
    Rect panel = app.pixelsOf("RateUs/panel");
    EXPECT_GT(f.share(edgeStrip(panel), hex("#F7F9FC"), 0.03f), 0.9f) << "the prompt's card";
    // The menu behind is dimmed, not hidden: the amber logo left of the card still shows, darker.
    Rect logo = app.pixelsOf("mainScreenPanel/Logo");
    int x = static_cast<int>(logo.x + 15), y = static_cast<int>(logo.y + logo.h / 2);
    ll::Color lit = before.at(x, y), dim = f.at(x, y);
    EXPECT_GT(lit.r, 0.9f) << "the probe is not on the logo";
    EXPECT_LT(dim.r + dim.g + dim.b, 0.5f * (lit.r + lit.g + lit.b));
    EXPECT_GT(dim.r, dim.b + 0.05f) << "the logo should still be visible through the backdrop";
    // Every star is drawn on the card.
    for (int n = 1; n <= 5; ++n) {
        Rect star = app.pixelsOf("RateUs/panel/Stars/AnimStars:" + std::to_string(n));
        EXPECT_LT(f.share(star, hex("#F7F9FC"), 0.03f), 0.9f) << "star " << n;
    }
}

TEST(Screens, MarkupColoursItsRuns) {
    REQUIRE_DISPLAY();
    RenderApp app;
    app.goHome();
    ll::Object* tag = app.engine().scenes().findPath("Canvas/mainScreenPanel/Tagline");
    ASSERT_NE(tag, nullptr);
    tag->getComponent<ll::Text>()->text =
        "Plain <COLOR=#FF0000FF>RED</COLOR> and <color=#00FF00FF>GREEN</color>";
    app.step(1);
    Frame f = app.shot("markup");
    Rect r = app.pixelsOf("Canvas/mainScreenPanel/Tagline");
    EXPECT_GT(f.share(r, hex("#FF0000"), 0.15f), 0.01f);
    EXPECT_GT(f.share(r, hex("#00FF00"), 0.15f), 0.01f);
    EXPECT_EQ(f.share(r, hex("#0000FF"), 0.15f), 0.0f);
}

TEST(Screens, ResizedWindowKeepsTheAspectWithBars) {
    REQUIRE_DISPLAY();
    RenderApp app({.width = 900, .height = 900});
    app.goHome();
    Frame f = app.shot("home-square");
    // 900 wide: the 16:9 picture is 506 high, with bars above and below.
    EXPECT_GT(f.share({0, 0, 900, 150}, hex("#0B1326"), 0.02f), 0.95f);
    EXPECT_GT(f.share({0, 760, 900, 140}, hex("#0B1326"), 0.02f), 0.95f);
    EXPECT_GT(f.share(edgeStrip(app.pixelsOf("StartBtn")), kAmber, 0.05f), 0.9f);
    // A click at the button's place in this window still reaches it.
    app.mouseClick(app.windowCentre("StartBtn"));
    EXPECT_TRUE(app.active("CategarySelectionPanel"));
}
