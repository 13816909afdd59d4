// A driving level opened as a user opens it: from the home screen through
// level selection (or the test-drive card), with every level unlocked.
#pragma once

#include "support/test_app.h"

#include "driving/GameScript.h"

#include <gtest/gtest.h>

#include <string>

namespace lltest {

// `unlocked` < 0 keeps the stored count, and the home screen already open.
inline void openLevel(TestApp& app, int track, int unlocked = 9) {
    if (unlocked >= 0) {
        app.cmd({{"cmd", "setPref"}, {"key", "LevelCompleted"}, {"value", unlocked}});
        app.goHome();
    }
    app.click("StartBtn");
    if (track == 7) {
        app.click("CategarySelectionPanel/panel");
    } else {
        app.click("CategaryPracticBtn");
        app.click("SelectLevel:" + std::to_string(track + 1));
    }
    app.step(2);
    ASSERT_EQ(app.scene(), "GameScene");
    ASSERT_EQ(app.pref("SelectedTrack"), track);
}

inline std::string timerLabel(TestApp& app) {
    return app.get("timerTextUI")["text"].get<std::string>();
}

inline GameScript& game() {
    GameScript* g = GameScript::instance.get();
    if (!g) throw std::runtime_error("no level controller");
    return *g;
}

// Puts the car at a world position facing `heading` degrees, moving along
// its heading at `speed` (negative: backwards).
inline void placeCar(TestApp& app, double x, double z, double heading, double speed = 0,
                     double y = 0.6) {
    const double a = heading * 3.14159265358979 / 180;
    app.cmd({{"cmd", "place"},
             {"path", "Car"},
             {"position", {x, y, z}},
             {"rotation", {0, heading, 0}},
             {"velocity", {speed * std::sin(a), 0, speed * std::cos(a)}}});
}

}  // namespace lltest
