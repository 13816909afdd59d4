// The vehicle lookup as a person sees it, drawn off-screen and saved as PNGs
// in the build folder: the keypad with a typed number, and the result rows
// filled from the local stand-in of the lookup service.
#include "render/render_app.h"

#include "standin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using ll::Rect;
using lltest::Frame;
using lltest::RenderApp;

namespace {

// Light text pixels (the labels and values are drawn near-white).
float lightShare(const Frame& f, Rect r) {
    return f.share(r, ll::Color{0.93f, 0.94f, 0.96f, 1}, 0.12f);
}

// The lookup screen in the window, wired to a stand-in of the service on 127.0.0.1.
class LookupScreens : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!lltest::displayReady()) GTEST_SKIP() << "no X display and no Xvfb";
        ASSERT_GT(service.start(), 0);
        lltest::RenderOptions o;
        o.settings = {
            {"lookup",
             {{"baseUrl", service.baseUrl()}, {"account", "demoacc"}, {"password", "Demo1234"}}}};
        app = std::make_unique<RenderApp>(o);
        app->goHome();
        app->click("RTOtosearch");
        app->step(3);
        ASSERT_EQ(app->scene(), "RtoSearch");
    }
    standin::Server service{"demoacc", "Demo1234"};
    std::unique_ptr<RenderApp> app;
};

void type(RenderApp& app, const std::string& keys) {
    for (char c : keys) app.click("alphabetFunction:" + std::string(1, c));
}

}  // namespace

TEST_F(LookupScreens, TheKeypadShowsTheTypedNumber) {
    Rect display = app->pixelsOf("Veh_Numb");
    Frame before = app->shot("lookup-keypad-empty");
    type(*app, "KA01AB1234");
    app->step(2);
    Frame after = app->shot("lookup-keypad-typed");
    EXPECT_GT(after.distinctColours(), 20);
    // The number is drawn in the plate display: far more light pixels than before.
    EXPECT_GT(lightShare(after, display), lightShare(before, display) + 0.03f);
    std::string text = app->cmd({{"cmd", "get"}, {"path", "Veh_Numb"}})["text"];
    EXPECT_EQ(text.rfind("KA01AB1234", 0), 0u) << text;
}

TEST_F(LookupScreens, TheResultRowsFillFromTheService) {
    Rect owner = app->pixelsOf("Details/owner/Value");
    Frame empty = app->shot("lookup-results-empty");
    type(*app, "AP09AB1234");
    app->click("keyboardon/request");
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (app->cmd({{"cmd", "get"}, {"path", "Details/owner/Value"}})["text"] !=
               "Meera Kulkarni" &&
           std::chrono::steady_clock::now() < until) {
        app->step(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    app->step(2);
    Frame filled = app->shot("lookup-results-filled");
    EXPECT_EQ(app->cmd({{"cmd", "get"}, {"path", "Details/owner/Value"}})["text"],
              "Meera Kulkarni");
    EXPECT_GT(lightShare(filled, owner), lightShare(empty, owner) + 0.03f);
}
