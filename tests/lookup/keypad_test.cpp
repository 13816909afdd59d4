// The registration keypad: typing, the blinking cursor, backspace, clear,
// the typed-length limit and the search's pattern check.
#include "lookup_fixture.h"

#include "lookup/API.h"
#include "lookup/Keyboard.h"
#include "platform/core/log.h"

using namespace lltest;
using ll::Json;

namespace {

// The lookup screen on its own, with the game clock starting at 0 and no
// service configured (the search still validates and builds its request).
std::unique_ptr<TestApp> keypadOnly() {
    AppOptions o;
    o.firstScene = "RtoSearch";
    o.memoryPrefs = true;
    return std::make_unique<TestApp>(std::move(o));
}

std::string word(TestApp& app) {
    return app.field("Keyboard", "word").get<std::string>();
}

}  // namespace

TEST(Keypad, TheCursorFadesOutAndBackOncePerSecond) {
    auto app = keypadOnly();
    const std::pair<double, const char*> cases[] = {
        {0.0, "FF"}, {0.25, "80"}, {0.5, "00"}, {0.75, "80"}, {1.0, "FF"}};
    double clock = 0;
    for (auto& [at, alpha] : cases) {
        app->engine->frame(at - clock);
        clock = at;
        ASSERT_DOUBLE_EQ(app->engine->time().time(), at);
        std::string shown = display(*app);
        EXPECT_EQ(shown, std::string("<COLOR=#000000") + alpha + ">_</COLOR>") << "at " << at;
        EXPECT_EQ(shown.size(), Keyboard::kCursorMarkupLength);
    }
}

TEST(Keypad, TypedTextShowsInCapitalsWithTheCursorAfterIt) {
    auto app = keypadOnly();
    typeKeys(*app, "AP0");
    EXPECT_EQ(display(*app), "AP0_");  // paused for 0.2 s after a key
    EXPECT_TRUE(app->field("Keyboard", "pause").get<bool>());
    app->wait(0.25);
    EXPECT_FALSE(app->field("Keyboard", "pause").get<bool>());
    std::string shown = display(*app);
    ASSERT_EQ(shown.size(), 3 + Keyboard::kCursorMarkupLength);
    EXPECT_EQ(shown.substr(0, 11), "AP0<COLOR=#");
    EXPECT_EQ(app->field("Keyboard", "charIndex"), 3);

    // Keys that send lower case show capitals all the same.
    auto* kb = Keyboard::keyboardisntance.get();
    ASSERT_NE(kb, nullptr);
    kb->alphabetFunction("9");
    kb->alphabetFunction("a");
    kb->alphabetFunction("b");
    EXPECT_EQ(display(*app), "AP09AB_");
    EXPECT_EQ(app->field("Keyboard", "wordIndex"), 6);
}

TEST(Keypad, BackspaceAndClear) {
    auto app = keypadOnly();
    // On an empty keypad: nothing typed before, nothing after.
    for (int press = 0; press < 2; ++press) {
        app->click("backSpace");
        EXPECT_EQ(word(*app), "_");
        EXPECT_EQ(app->field("Keyboard", "wordIndex"), 0);
        EXPECT_EQ(display(*app).rfind("<COLOR=#", 0), 0u);
        EXPECT_EQ(display(*app).size(), Keyboard::kCursorMarkupLength);
        app->wait(0.3);
    }

    typeKeys(*app, "KA0");
    app->wait(0.3);
    app->click("backSpace");
    EXPECT_EQ(word(*app), "KA_");
    EXPECT_EQ(display(*app), "KA_");
    EXPECT_EQ(app->field("Keyboard", "wordIndex"), 2);

    app->click("Clear");
    EXPECT_EQ(word(*app), "_");
    EXPECT_EQ(display(*app), "_");
    EXPECT_EQ(app->field("Keyboard", "wordIndex"), 0);
}

TEST(Keypad, NoMoreThanElevenCharactersAreTaken) {
    auto app = keypadOnly();
    typeKeys(*app, "MH12ABC1234567890");
    EXPECT_EQ(word(*app), "MH12ABC1234_");
    EXPECT_EQ(app->field("Keyboard", "wordIndex"), Keyboard::kMaxTyped);
    // Searching during the pause and after it finds the same number.
    app->click("keyboardon/request");
    EXPECT_TRUE(ll::log().contains("check this MH12ABC1234"));
    EXPECT_EQ(app->field("API", "fullString"), "reg1:MH12ABC~reg2:1234");
}

TEST(Keypad, SearchWithinAndAfterThePauseFindsTheSameNumber) {
    for (bool afterPause : {false, true}) {
        SCOPED_TRACE(afterPause ? "after the pause" : "within the pause");
        auto app = keypadOnly();
        typeKeys(*app, "AP09AB1234");
        if (afterPause) app->wait(0.3);
        std::string shown = display(*app);
        EXPECT_EQ(shown.size(), afterPause ? 10 + Keyboard::kCursorMarkupLength : 11u) << shown;
        app->click("keyboardon/request");
        EXPECT_TRUE(ll::log().contains("check this AP09AB1234"));
        EXPECT_FALSE(ll::log().contains("Notmatch"));
        EXPECT_EQ(app->field("API", "fullString"), "reg1:AP09AB~reg2:1234");
        EXPECT_EQ(app->field("API", "setlength"), 5);
        EXPECT_EQ(display(*app), "AP09AB1234");
        EXPECT_EQ(app->get("Canvas/number")["text"], "AP09AB1234");
        EXPECT_FALSE(app->active("KeypadArea/keyboardon"));
        EXPECT_TRUE(app->active("Canvas/loading"));
    }
}

TEST(Keypad, ANumberThatDoesNotMatchLeavesTheScreenAsItIs) {
    for (const char* typed : {"", "AP09AB12345", "A"}) {
        SCOPED_TRACE(typed);
        auto app = keypadOnly();
        typeKeys(*app, typed);
        app->wait(0.3);
        app->click("keyboardon/request");
        EXPECT_TRUE(ll::log().contains("Notmatch"));
        EXPECT_TRUE(app->active("KeypadArea/keyboardon"));
        EXPECT_FALSE(app->active("Canvas/loading"));
        EXPECT_EQ(word(*app), std::string(typed) + "_");
    }
}

TEST(Keypad, ThePatternTakesIndianRegistrationNumbersOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"AP09AB1234", true},     {"KA01A1", true},
        {"MH12ABC1234", true},  // the longest form
        {"ap09ab1234", true},     {" DL3C1 ", true},
        {"DL03CAF0001", true},    {"MH12DE14331", false},  // five final digits
        {"MHA12DE1433", false},                            // three leading letters
        {"MH12DE1433A", false},                            // a final letter
        {"MH123DE1433", false},   {"MH12DEFG1433", false},
        {"MH12DE", false},        {"M12DE1433", false},
        {"MH 12 DE 1433", false}, {"", false},
        {"MH12-DE-1433", false},  {"\xC3\x84P09AB1234", false},
    };
    for (auto& [text, ok] : cases) EXPECT_EQ(API::matchesPattern(text), ok) << "'" << text << "'";
}

// The computer's keyboard types on the keypad: letters (either case) and
// digits fill the number, anything else is left out, Backspace takes one
// away and Enter searches.
TEST(Keypad, TheKeyboardTypesTheNumberAndEnterSearches) {
    auto app = keypadOnly();
    app->cmd({{"cmd", "type"}, {"text", "ap09 ab-12345"}});
    EXPECT_EQ(word(*app), "AP09AB12345_");
    app->cmd({{"cmd", "key"}, {"key", "Backspace"}});
    EXPECT_EQ(word(*app), "AP09AB1234_");
    app->wait(0.3);
    app->cmd({{"cmd", "key"}, {"key", "Return"}});
    EXPECT_TRUE(ll::log().contains("check this AP09AB1234"));
    EXPECT_EQ(app->get("Canvas/number")["text"], "AP09AB1234");
    EXPECT_TRUE(app->active("Canvas/loading"));
}
