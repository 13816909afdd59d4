// Vibration through the browser's Vibration API, where it exists (phones'
// browsers; desktop browsers and some phones' have none, and then every
// call does nothing).
#include "platform/input/vibration_browser.h"

#include <emscripten.h>

#include <algorithm>
#include <limits>

namespace ll {

namespace {

// A list of on/off times in milliseconds, as navigator.vibrate takes it.
EM_JS(void, ll_vibrate, (const double* times, int count), {
    if (!navigator.vibrate) return;
    const list = [];
    for (let i = 0; i < count; i++) list.push(HEAPF64[(times >> 3) + i]);
    try { navigator.vibrate(list.length == 1 ? list[0] : list); } catch (e) {}
});

double clampMs(std::int64_t ms) {
    return static_cast<double>(std::clamp<std::int64_t>(ms, 0, 60 * 60 * 1000));
}

class BrowserVibration : public VibrationBackend {
  public:
    void vibrate(std::int64_t milliseconds) override {
        double t = clampMs(milliseconds);
        if (t > 0) ll_vibrate(&t, 1);
    }
    // The app's patterns start with a pause, the browser's with a buzz: a
    // buzz of 0 ms goes first. The browser cannot repeat a pattern; it
    // plays once.
    void vibratePattern(const std::vector<std::int64_t>& pattern, int) override {
        std::vector<double> times{0};
        for (auto t : pattern) times.push_back(clampMs(t));
        ll_vibrate(times.data(), static_cast<int>(times.size()));
    }
    void cancel() override {
        double zero = 0;
        ll_vibrate(&zero, 1);
    }
};

}  // namespace

std::unique_ptr<VibrationBackend> makeBrowserVibration() {
    return std::make_unique<BrowserVibration>();
}

}  // namespace ll
