// Device vibration. Scripts ask for a buzz of some milliseconds, a pattern,
// or a stop; a backend turns that into something physical. The headless
// backend (the default) records every call so tests can see it;
// the desktop player installs the game-controller rumble of sdl_vibration.h.
//
// The service is process-wide: it outlives engines, so a backend installed by
// a player stays until the player replaces it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace ll {

class VibrationBackend {
  public:
    virtual ~VibrationBackend() = default;
    virtual void vibrate(std::int64_t milliseconds) = 0;
    // Android's form: off and on durations in turn, starting with an off
    // time; `repeat` is the index to loop back to, or -1 to play once.
    virtual void vibratePattern(const std::vector<std::int64_t>& pattern, int repeat) = 0;
    virtual void cancel() = 0;
};

// Records, vibrates nothing.
class HeadlessVibration : public VibrationBackend {
  public:
    struct Call {
        enum Kind { Vibrate, Pattern, Cancel } kind;
        std::int64_t milliseconds = 0;
        std::vector<std::int64_t> pattern;
        int repeat = -1;
    };
    void vibrate(std::int64_t milliseconds) override;
    void vibratePattern(const std::vector<std::int64_t>& pattern, int repeat) override;
    void cancel() override;
    const std::vector<Call>& calls() const { return calls_; }
    void clear() { calls_.clear(); }

  private:
    std::vector<Call> calls_;
};

// The backend in use.
VibrationBackend& vibration();
// Replaces the backend; empty puts a fresh headless recorder back.
void setVibrationBackend(std::unique_ptr<VibrationBackend> backend);
// The recorder when the headless backend is in use, else null.
HeadlessVibration* headlessVibration();

}  // namespace ll
