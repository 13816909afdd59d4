// Preferences, files, settings, input and the text helpers.
#include "platform/app/app.h"
#include "platform/core/files.h"
#include "platform/core/math.h"
#include "platform/core/prefs.h"
#include "platform/core/settings.h"
#include "platform/core/text.h"
#include "platform/input/input.h"
#include "support/test_app.h"

#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <deque>
#include <utility>
#include <vector>

#include <filesystem>

TEST(Prefs, ReadsWithAndWithoutDefaultAndKeepsWritesAcrossReopening) {
    lltest::TempDir dir;
    std::string file = dir.path() + "/prefs.sqlite";
    {
        ll::Prefs p(file);
        EXPECT_EQ(p.getInt("LevelCompleted", 1), 1);
        EXPECT_EQ(p.getInt("SelectedTrack"), 0);
        EXPECT_FALSE(p.hasKey("SelectedTrack"));
        p.setInt("SelectedTrack", 7);
        p.setInt("SelectedTrack", 2);
        p.setInt("Rated", -2147483647 - 1);
    }
    ll::Prefs again(file);
    EXPECT_EQ(again.getInt("SelectedTrack", 5), 2);
    EXPECT_EQ(again.getInt("Rated"), -2147483647 - 1);
    EXPECT_EQ(again.all().size(), 2u);
}

TEST(Prefs, AnUnopenableStoreFallsBackToMemory) {
    ll::Prefs p("/proc/no-such-dir/prefs.sqlite");
    p.setInt("x", 3);
    EXPECT_EQ(p.getInt("x"), 3);
}

TEST(Files, WritesWholeFilesAtomically) {
    lltest::TempDir dir;
    ll::Files f(dir.path() + "/data/");
    EXPECT_EQ(f.persistentDataPath(), dir.path() + "/data");
    std::string path = f.persistentDataPath() + "/DATA.json";
    EXPECT_FALSE(f.exists(path));
    ASSERT_TRUE(f.writeText(path, "first"));
    ASSERT_TRUE(f.writeText(path, "second, longer"));
    EXPECT_EQ(f.readText(path), "second, longer");
    // No temporary files are left behind.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(f.persistentDataPath())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    EXPECT_FALSE(f.readText(path, 4).has_value());  // over the size bound
    EXPECT_FALSE(f.writeText(dir.path() + "/missing/dir/x", "y"));
}

TEST(Settings, ReadsNestedAndDottedKeysAndNamesUnknownOnes) {
    ll::Settings s;
    auto problems =
        s.apply(ll::Json::parse(R"({"lookup":{"baseUrl":"https://a.example","pasword":"x"},
        "feedbackEmail":"f@example.org","remote.apiKey":"k","platform":"phone","storeDetailsPrefix":3})"));
    EXPECT_EQ(s.get("lookup.baseUrl"), "https://a.example");
    EXPECT_EQ(s.get("feedbackEmail"), "f@example.org");
    EXPECT_EQ(s.get("remote.apiKey"), "k");
    EXPECT_EQ(s.get("platform"), std::nullopt);
    EXPECT_EQ(s.getOr("productName", ""), "Learner Lane");
    ASSERT_EQ(problems.size(), 3u);  // in the order of the keys
    EXPECT_EQ(problems[0], "unknown setting \"lookup.pasword\"");
    EXPECT_EQ(problems[1], "setting \"platform\" is not used: it must be desktop, android or ios");
    EXPECT_EQ(problems[2], "setting \"storeDetailsPrefix\" is not used: it must be a text");
    EXPECT_TRUE(ll::Settings::isSecret("lookup.password"));
}

TEST(Settings, EnvironmentWinsOverTheFile) {
    lltest::TempDir dir;
    std::string file = dir.path() + "/settings.json";
    ll::writeFileAtomically(file, R"({"reportEmail": "file@example.org", // comments are fine
                                      "lookup": {"account": "a"}})");
    ll::Settings s;
    EXPECT_TRUE(s.loadFile(file, true).empty());
    std::string v1 = "LEARNER_LANE_REPORTEMAIL=env@example.org";
    std::string v2 = "LEARNER_LANE_LOOKUP_PASSWORD=secret";
    char* env[] = {v1.data(), v2.data(), nullptr};
    s.applyEnvironment(env);
    EXPECT_EQ(s.get("reportEmail"), "env@example.org");
    EXPECT_EQ(s.get("lookup.password"), "secret");
    EXPECT_EQ(s.get("lookup.account"), "a");
    EXPECT_FALSE(s.loadFile(dir.path() + "/none.json", true).empty());
    EXPECT_TRUE(s.loadFile(dir.path() + "/none.json", false).empty());
}

TEST(Input, AKeyIsDownInExactlyOneFrame) {
    ll::Input in;
    in.queueKey("Escape", true);
    in.queueKey("Escape", false);
    in.queueKey("Escape", true);
    in.beginFrame();
    EXPECT_TRUE(in.backKeyDown());
    in.beginFrame();
    EXPECT_FALSE(in.backKeyDown());
    EXPECT_TRUE(in.getKeyUp("Escape"));
    in.beginFrame();
    EXPECT_TRUE(in.backKeyDown());
    in.beginFrame();  // held: not down again
    EXPECT_FALSE(in.backKeyDown());
    EXPECT_TRUE(in.getKey("Escape"));
}

TEST(Input, EachPointerPressesOrReleasesOnceAFrameInItsOwnOrder) {
    using E = ll::Input::PointerEvent;
    ll::Input in;
    in.queuePointer({10, 10}, true, 1);
    in.queuePointerMove({12, 10}, 1);
    in.queuePointer({12, 10}, false, 1);
    in.queuePointer({50, 50}, true, 2);
    in.queuePointerMove({60, 50}, 2);
    auto kinds = [](const std::deque<E>& events) {
        std::vector<std::pair<int, int>> out;
        for (auto& e : events) out.emplace_back(e.pointer, e.kind);
        return out;
    };
    // Pointer 1's move and release wait for the next frame; pointer 2 is not held up by them.
    EXPECT_EQ(kinds(in.beginFrame()),
              (std::vector<std::pair<int, int>>{{1, E::Down}, {2, E::Down}}));
    EXPECT_TRUE(in.pointerHeld(1));
    EXPECT_EQ(in.heldPointers(), (std::vector<int>{1, 2}));
    EXPECT_EQ(kinds(in.beginFrame()),
              (std::vector<std::pair<int, int>>{{1, E::Move}, {1, E::Up}, {2, E::Move}}));
    EXPECT_FALSE(in.pointerHeld(1));
    EXPECT_EQ(in.pointerPosition(2), (ll::Vec2{60, 50}));
    EXPECT_EQ(in.heldPointers(), (std::vector<int>{2}));
    EXPECT_FALSE(in.pointerHeld(ll::Input::kMouse));
}

TEST(Input, FingersTakeTheLowestFreePointerIdAndTheMouseKeepsZero) {
    ll::TouchIds ids;
    EXPECT_EQ(ids.press(7001), 1);
    EXPECT_EQ(ids.press(42), 2);
    EXPECT_EQ(ids.press(7001), 1) << "a finger already down keeps its id";
    EXPECT_EQ(ids.release(7001), 1);
    EXPECT_EQ(ids.find(7001), -1);
    EXPECT_EQ(ids.release(7001), -1);
    EXPECT_EQ(ids.press(-5), 1) << "the freed id is used again";
    EXPECT_EQ(ids.find(42), 2);
    for (int f = 100; f < 100 + ll::TouchIds::kMaxTouches - 2; ++f) EXPECT_GT(ids.press(f), 0);
    EXPECT_EQ(ids.press(999), -1) << "past the most fingers a screen reports";
}

TEST(TextHelpers, RoundingAndEscaping) {
    EXPECT_EQ(ll::formatRounded(2.5), "3");
    EXPECT_EQ(ll::formatRounded(-2.5), "-3");
    EXPECT_EQ(ll::formatRounded(7.4, 2), "07");
    EXPECT_EQ(ll::formatRounded(-0.4), "0");
    EXPECT_EQ(ll::roundToInt(2.5), 2);
    EXPECT_EQ(ll::roundToInt(3.5), 4);
    EXPECT_EQ(ll::escapeUrl("a b+c/é"), "a+b%2Bc%2F%C3%A9");
    EXPECT_EQ(ll::percentEncode("a b"), "a%20b");
}

TEST(ColourHelpers, HexTextPingPongAndBlend) {
    EXPECT_EQ(ll::toHexRGBA({1, 0.5f, 0, 0.25f}), "FF800040");
    EXPECT_EQ(ll::toHexRGBA({0.002f, 0.998f, 1, 1}), "01FEFFFF");
    EXPECT_EQ(ll::parseHexColor("#FF800040"), (ll::Color{1, 128 / 255.0f, 0, 64 / 255.0f}));
    EXPECT_FALSE(ll::parseHexColor("#GG0000"));
    EXPECT_FLOAT_EQ(ll::pingPong(0.25f, 1), 0.25f);
    EXPECT_FLOAT_EQ(ll::pingPong(1.25f, 1), 0.75f);
    EXPECT_FLOAT_EQ(ll::pingPong(2.0f, 1), 0.0f);
    ll::Color mid = ll::lerp(ll::Color{0, 0, 0, 0}, ll::Color{1, 1, 1, 1}, 0.5f);
    EXPECT_FLOAT_EQ(mid.a, 0.5f);
    EXPECT_EQ(ll::lerp(ll::Color::black(), ll::Color::white(), 7), ll::Color::white());
}

TEST(AppServices, OpensOnlyHttpHttpsAndMailto) {
    ll::App app(std::make_unique<ll::HeadlessUrlOpener>(), "desktop", "id", "name");
    const std::pair<const char*, bool> cases[] = {
        {"https://store.example/x", true},
        {"HTTP://a.example", true},
        {"mailto:a@b.example", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https:/x", false},
        {"mailto:", false},
        {"", false},
        {"--help", false},
        // Whatever its source (the remote database's store links among them),
        // an address follows the rules of the settings' links.
        {"https://store.example@127.0.0.1/app", false},
        {"http://user:pw@store.example/app", false},
        {"https://store.example /app", false},
        {"mailto:fb@example.org?cc=other@example.org", false},
        {"mailto:fb@example.org?subject=Hi&bcc=other@example.org", false},
        {"mailto:fb@example.org,other@example.org", false},
        {"mailto:Name%20%3Cfb@example.org%3E", false},
        {"mailto:fb%40example.org?subject=Learner%20Lane&body=Hello", true},
    };
    ll::log().clear();
    for (auto [url, ok] : cases) EXPECT_EQ(app.openUrl(url), ok) << url;
    EXPECT_EQ(app.openedUrls().size(), 4u);
    // A refused address is logged once, however often a screen offers it.
    EXPECT_FALSE(app.openUrl("https://store.example@127.0.0.1/app"));
    int lines = 0;
    for (auto& l : ll::log().linesSince(0))
        if (l.text.find("store.example@127.0.0.1") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 1);
}
