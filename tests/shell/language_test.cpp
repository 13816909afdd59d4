// The language of the texts: the system locale's until the user chooses one
// on the settings panel; the choice is stored, wins over the locale at the
// next start and rewrites the screen at once.
#include "support/test_app.h"

#include "shell/LanguageScript.h"

#include <gtest/gtest.h>

using lltest::AppOptions;
using lltest::TestApp;

namespace {

std::string text(TestApp& app, const std::string& path) {
    return app.get(path)["text"].get<std::string>();
}

const char* kStart = "StartBtn/Label";

}  // namespace

TEST(Language, TheLocaleNamesTheLanguageUntilOneIsChosen) {
    struct Case {
        const char* locale;
        std::int32_t language;
    } cases[] = {{"hi_IN.UTF-8", Language::Hindi}, {"hi", Language::Hindi},
                 {"hi-IN", Language::Hindi},       {"en_IN.UTF-8", Language::English},
                 {"C.UTF-8", Language::English},   {"", Language::English},
                 {"hil_PH", Language::English}};
    for (const Case& c : cases) EXPECT_EQ(Language::fromLocale(c.locale), c.language) << c.locale;

    AppOptions o;
    o.locale = "hi_IN.UTF-8";
    TestApp app(o);
    app.goHome();
    EXPECT_EQ(text(app, kStart), "ड्राइविंग शुरू करें");
    EXPECT_EQ(app.cmd({{"cmd", "prefs"}})["prefs"], ll::Json::object())
        << "the first start writes nothing";
}

TEST(Language, TheSettingsChoiceRewritesTheScreenAndIsKept) {
    lltest::TempDir data;
    AppOptions o;
    o.dataDir = data.path();
    o.locale = "en_GB.UTF-8";
    {
        TestApp app(o);
        app.goHome();
        EXPECT_EQ(text(app, kStart), "Start driving");
        app.click("Settings");
        app.click("SetLanguage:1");
        EXPECT_EQ(app.pref("Language"), Language::Hindi);
        // The panel, the hidden menu behind it and the script-written
        // title of the rating prompt all read in Hindi now.
        EXPECT_EQ(text(app, "settingsPanel/Title"), "सेटिंग्स");
        EXPECT_EQ(text(app, kStart), "ड्राइविंग शुरू करें");
        EXPECT_EQ(text(app, "RateUs/panel/Title"), "क्या आपको Learner Lane पसंद आ रहा है?");
        // The chosen language is the lit one; the names of the languages stay their own.
        EXPECT_EQ(app.get("SetLanguage:1")["color"], "#FCA311FF");
        EXPECT_EQ(app.get("SetLanguage:0")["color"], "#2E4372FF");
        EXPECT_EQ(text(app, "SetLanguage:0/Label"), "English");
    }
    {
        // An English locale does not undo the choice.
        TestApp app(o);
        EXPECT_EQ(text(app, "Tagline"), "अपने लर्नर लाइसेंस की तैयारी करें");
        app.goHome();
        app.click("Settings");
        app.click("SetLanguage:0");
        EXPECT_EQ(app.pref("Language"), Language::English);
        EXPECT_EQ(text(app, "settingsPanel/Title"), "Settings");
        EXPECT_EQ(app.get("SetLanguage:0")["color"], "#FCA311FF");
    }
}
