// Graphics quality: what the 3D scene may cost to draw.
//
// The interface is always drawn whole, at the window's own resolution. The
// 3D scene under it is drawn at one of a ladder of levels: level 0 is the
// full picture (the scene at the window's resolution, a 1024² shadow map
// with two lookups a pixel); each level below draws the scene at a lower
// resolution (stretched to the view) with a cheaper shadow, and the lowest
// ones see less far. In a browser on a phone the lower levels also draw the
// whole canvas at a lower pixel density (down to 1.5 device pixels a CSS
// pixel, where the interface is still sharp; at the floor one).
//
// The user's setting (the preference "GraphicsQuality"):
// - High: level 0 always.
// - Battery saver: kBatterySaverLevel, and at most 30 frames a second while
//   a 3D scene shows.
// - Auto (the default): from the frame times a player reports. The first
//   frames of a 3D scene are skipped (loading, first uploads); then the
//   median of each window of frames decides: over budget (60 frames a
//   second), the level whose predicted time fits (the scene's cost taken as
//   its pixels) or at least one lower; well under it, one higher if its
//   predicted time fits. A frame time stuck at the budget (a display's
//   refresh) cannot say whether more would fit, so after a while at it a
//   level higher is tried; a try that misses is undone and the next waits
//   twice as long. The lowest level is the floor: the cheapest picture for
//   the most frames a device can give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ll {

class Prefs;

enum class QualitySetting : std::int32_t { Auto = 0, High = 1, BatterySaver = 2 };

struct QualityLevel {
    float scale = 1;          // of the 3D scene's resolution to the view's
    int shadowSize = 1024;    // texels along the shadow map's side
    bool softShadows = true;  // two shadow lookups a pixel (else one)
    float shadowReach = 1;    // of the ground the scene's sun shadows (0: no shadows)
    float viewDistance = 0;   // metres the camera sees at most, the haze closing in (0: its own)
    float maxPixelRatio =
        0;  // a page's canvas: device pixels a CSS pixel at most (0: the device's)
};

class GraphicsQuality {
  public:
    static constexpr const char* kPrefKey = "GraphicsQuality";
    static constexpr double kBudget = 1.0 / 60.0;  // seconds a frame, Auto's aim
    static constexpr int kBatterySaverLevel = 4;
    static constexpr double kBatterySaverInterval = 1.0 / 30.0;

    static const std::vector<QualityLevel>& levels();
    static const char* settingName(QualitySetting s);  // "auto", "high", "batterySaver"

    QualitySetting setting() const { return setting_; }
    // High and Battery saver take their level at once; Auto starts measuring
    // again from the level it has.
    void setSetting(QualitySetting s);
    // The user's choice: stored as the preference and taken at once.
    void choose(QualitySetting s);
    // The preference's value: the setting, or Auto for anything else.
    static QualitySetting fromPref(std::int32_t value);

    int level() const { return level_; }
    const QualityLevel& current() const { return levels()[static_cast<std::size_t>(level_)]; }
    // The shortest time between frames a player should keep to (0: none).
    double minFrameInterval(bool scene3d) const;

    // A player reports each frame it drew: the seconds its work took and
    // whether a 3D scene was in it. Under Auto this may change the level
    // for the next frame. A 3D scene that begins after frames without one
    // first takes the setting from the preference store, when there is one.
    void frameDrawn(double seconds, bool scene3d);
    void usePrefs(Prefs* prefs);

    // What the last window of Auto's measurement found (0 before any).
    double lastMedian() const { return lastMedian_; }
    // Level changes Auto made since the start.
    int changes() const { return changes_; }

  private:
    void decide(double median);
    void moveTo(int level, const char* why, double median);
    Prefs* prefs_ = nullptr;
    QualitySetting setting_ = QualitySetting::Auto;
    int level_ = 0;
    bool inScene_ = false;
    int skip_ = 0;         // frames still to leave out of the measurement
    double skipTime_ = 0;  // and seconds
    std::vector<double> window_;
    double windowTime_ = 0;
    double atBudgetFor_ = 0;  // seconds at the budget, not over, without trying higher
    double tryAfter_ = 4;     // seconds at the budget before a level higher is tried
    int trying_ = -1;         // the level being tried, -1 none
    int autoLevel_ = 0;       // Auto's level, kept while another setting holds
    std::vector<bool> slow_;  // levels measured over budget, not tried again but by a try
    struct Measured {
        double median = 0;
        long long window = 0;  // which window, counted from 1; 0: never measured
    };
    std::vector<Measured> measured_;  // the last window's median at each level
    long long windows_ = 0;
    double lastMedian_ = 0;
    int changes_ = 0;
};

}  // namespace ll
