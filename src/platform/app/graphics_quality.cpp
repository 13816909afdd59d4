#include "platform/app/graphics_quality.h"

#include "platform/core/log.h"
#include "platform/core/prefs.h"

#include <algorithm>
#include <cstdio>

namespace ll {

namespace {

// A frame within this of the budget holds it (timers and refresh jitter).
constexpr double kOver = GraphicsQuality::kBudget * 1.05;
// A level higher is taken on a prediction only with this much room.
constexpr double kRoom = GraphicsQuality::kBudget * 0.88;
// The first frames of a 3D scene: at least as many, and as many seconds.
constexpr int kSkipFrames = 3;
constexpr double kSkipSeconds = 0.25;
// After a level change: frames that still carry the change's own work.
constexpr int kSkipAfterChange = 2;
// A window: at least as many frames and seconds, or a few very slow frames.
constexpr std::size_t kWindowFrames = 8;
constexpr double kWindowSeconds = 0.5;
constexpr std::size_t kSlowWindowFrames = 3;
constexpr double kSlowWindowSeconds = 2.0;
constexpr double kLongestTryAfter = 128;

}  // namespace

const std::vector<QualityLevel>& GraphicsQuality::levels() {
    // Each step below draws about seven tenths of the scene's pixels of the
    // one above. From level 3 on the sun's shadow covers less ground round
    // the car (its 512² map as fine there as the full picture's 1024² over
    // the whole square), then none, and the view ends nearer in a closer
    // haze: casters and far things cost a software renderer their vertices
    // however few pixels they cover. A page at a phone's pixel density also
    // draws its whole canvas at no more than maxPixelRatio device pixels a
    // CSS pixel from level 2 on (the interface stays sharp at 1.5 and more).
    // The floor draws the canvas at one device pixel a CSS pixel, the
    // interface a little soft, for a phone that gives fewer than 30 frames a
    // second otherwise: the canvas's pixels (the interface, the scene
    // stretched over it) are then most of a software renderer's frame.
    static const std::vector<QualityLevel> kLevels = {
        {1.00f, 1024, true, 1.0f, 0, 0},       {0.85f, 1024, false, 1.0f, 0, 0},
        {0.71f, 512, false, 1.0f, 0, 2.0f},    {0.59f, 512, false, 0.75f, 250, 2.0f},
        {0.50f, 512, false, 0.5f, 200, 1.75f}, {0.42f, 512, false, 0.5f, 150, 1.5f},
        {0.35f, 512, false, 0.0f, 100, 1.5f},  {0.30f, 512, false, 0.0f, 100, 1.0f},
    };
    return kLevels;
}

const char* GraphicsQuality::settingName(QualitySetting s) {
    switch (s) {
        case QualitySetting::High:
            return "high";
        case QualitySetting::BatterySaver:
            return "batterySaver";
        default:
            return "auto";
    }
}

QualitySetting GraphicsQuality::fromPref(std::int32_t value) {
    if (value == static_cast<std::int32_t>(QualitySetting::High)) return QualitySetting::High;
    if (value == static_cast<std::int32_t>(QualitySetting::BatterySaver))
        return QualitySetting::BatterySaver;
    return QualitySetting::Auto;
}

void GraphicsQuality::choose(QualitySetting s) {
    if (prefs_) prefs_->setInt(kPrefKey, static_cast<std::int32_t>(s));
    setSetting(s);
}

void GraphicsQuality::usePrefs(Prefs* prefs) {
    prefs_ = prefs;
    if (prefs_) setSetting(fromPref(prefs_->getInt(kPrefKey, 0)));
}

void GraphicsQuality::setSetting(QualitySetting s) {
    setting_ = s;
    if (s == QualitySetting::High)
        level_ = 0;
    else if (s == QualitySetting::BatterySaver)
        level_ = kBatterySaverLevel;
    else
        level_ = autoLevel_;
    window_.clear();
    windowTime_ = 0;
    trying_ = -1;
    atBudgetFor_ = 0;
}

double GraphicsQuality::minFrameInterval(bool scene3d) const {
    return scene3d && setting_ == QualitySetting::BatterySaver ? kBatterySaverInterval : 0.0;
}

void GraphicsQuality::frameDrawn(double seconds, bool scene3d) {
    if (!scene3d) {
        inScene_ = false;
        return;
    }
    if (!inScene_) {
        inScene_ = true;
        if (prefs_) {
            QualitySetting stored = fromPref(prefs_->getInt(kPrefKey, 0));
            if (stored != setting_) setSetting(stored);
        }
        skip_ = kSkipFrames;
        skipTime_ = kSkipSeconds;
        window_.clear();
        windowTime_ = 0;
    }
    if (setting_ != QualitySetting::Auto) return;
    if (skip_ > 0 || skipTime_ > 0) {
        --skip_;
        skipTime_ -= seconds;
        return;
    }
    window_.push_back(seconds);
    windowTime_ += seconds;
    bool full = window_.size() >= kWindowFrames && windowTime_ >= kWindowSeconds;
    bool slowFull = window_.size() >= kSlowWindowFrames && windowTime_ >= kSlowWindowSeconds;
    if (!full && !slowFull) return;
    std::vector<double> w = std::move(window_);
    double spent = windowTime_;
    window_.clear();
    windowTime_ = 0;
    std::nth_element(w.begin(), w.begin() + static_cast<long>(w.size() / 2), w.end());
    double median = w[w.size() / 2];
    if (median <= kOver) atBudgetFor_ += spent;
    decide(median);
}

void GraphicsQuality::decide(double median) {
    lastMedian_ = median;
    const auto& all = levels();
    const int lowest = static_cast<int>(all.size()) - 1;
    if (slow_.size() != all.size()) {
        slow_.assign(all.size(), false);
        measured_.assign(all.size(), Measured{});
    }
    // A frame's time as a part that does not scale (the engine, the
    // interface, the scene's vertices) and one that goes with the scene's
    // pixels, from this window and the freshest one at another level; with
    // none, or none that fits the line, all of it goes with the pixels.
    auto area = [&](int k) {
        double sc = all[static_cast<std::size_t>(k)].scale;
        return sc * sc;
    };
    // Far faster than when this level was last measured (the machine is
    // quieter, the scene lighter): what was found slow may fit now.
    if (const Measured& before = measured_[static_cast<std::size_t>(level_)];
        before.window > 0 && median < before.median * 0.75) {
        slow_.assign(all.size(), false);
        measured_.assign(all.size(), Measured{});
    }
    double fixed = 0, perArea = median / area(level_);
    int other = -1;
    for (int k = 0; k <= lowest; ++k)
        if (k != level_ && measured_[static_cast<std::size_t>(k)].window > 0 &&
            (other < 0 || measured_[static_cast<std::size_t>(k)].window >
                              measured_[static_cast<std::size_t>(other)].window))
            other = k;
    if (other >= 0) {
        double slope = (measured_[static_cast<std::size_t>(other)].median - median) /
                       (area(other) - area(level_));
        double base = median - slope * area(level_);
        if (slope > 0 && base >= 0) {
            fixed = base;
            perArea = slope;
        }
    }
    measured_[static_cast<std::size_t>(level_)] = {median, ++windows_};
    auto predict = [&](int k) { return fixed + perArea * area(k); };

    if (trying_ >= 0) {
        int tried = trying_;
        trying_ = -1;
        if (median > kOver) {
            slow_[static_cast<std::size_t>(tried)] = true;
            tryAfter_ = std::min(tryAfter_ * 2, kLongestTryAfter);
            moveTo(std::min(tried + 1, lowest), "the level tried missed the budget", median);
            return;
        }
        slow_[static_cast<std::size_t>(tried)] = false;
    }

    if (median > kOver) {
        slow_[static_cast<std::size_t>(level_)] = true;
        if (level_ == lowest) return;  // the floor: as many frames as this device gives
        // A frame held to a display's refresh reads as two refreshes however
        // little it is over one, so unless it is far over, at most two
        // levels a window.
        int deepest = median > kBudget * 2.5 ? lowest : std::min(level_ + 2, lowest);
        int k = level_ + 1;
        while (k < deepest && predict(k) > kBudget * 0.95) ++k;
        moveTo(k, "over budget", median);
        return;
    }
    if (level_ == 0) return;
    int up = level_ - 1;
    if (!slow_[static_cast<std::size_t>(up)] && predict(up) <= kRoom) {
        moveTo(up, "room for more", median);
        return;
    }
    if (atBudgetFor_ >= tryAfter_) {
        trying_ = up;
        moveTo(up, "trying a level higher", median);
    }
}

void GraphicsQuality::moveTo(int level, const char* why, double median) {
    if (level == level_) return;
    const QualityLevel& q = levels()[static_cast<std::size_t>(level)];
    char line[200];
    std::snprintf(line, sizeof line,
                  "Graphics quality Auto: level %d (3D at %.0f %%, shadow %d², %s) after a "
                  "median frame of %.1f ms (%s)",
                  level, q.scale * 100.0, q.shadowSize, q.softShadows ? "soft" : "one lookup",
                  median * 1000.0, why);
    logInfo(line);
    level_ = autoLevel_ = level;
    ++changes_;
    skip_ = kSkipAfterChange;
    skipTime_ = 0;
    window_.clear();
    windowTime_ = 0;
    atBudgetFor_ = 0;
}

}  // namespace ll
