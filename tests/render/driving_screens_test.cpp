// The driving level's screens as drawn: the result screens so far.
#include "render/render_app.h"

#include <gtest/gtest.h>

using lltest::Frame;
using lltest::hex;
using lltest::RenderApp;

TEST(DrivingScreens, ResultScreensDrawTheirCardAndButtons) {
    REQUIRE_DISPLAY();
    for (const char* scene : {"LevelCompleted", "LevelFailed"}) {
        SCOPED_TRACE(scene);
        RenderApp app;
        app.goHome();
        app.engine().scenes().load(scene);
        app.step(2);
        ASSERT_EQ(app.scene(), scene);
        Frame f = app.shot(std::string("result-") + scene);
        EXPECT_GT(f.share(app.pixelsOf("Canvas/Card/Title"), ll::Color::white(), 0.1f), 0.03f)
            << "the title is written";
        const char* first = std::string(scene) == "LevelFailed" ? "Card/Retry" : "Card/Next";
        EXPECT_GT(f.share(app.pixelsOf(first), hex("#FCA311"), 0.1f), 0.4f)
            << "the main button is amber";
    }
}
