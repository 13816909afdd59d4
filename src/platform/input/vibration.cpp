#include "platform/input/vibration.h"

namespace ll {

void HeadlessVibration::vibrate(std::int64_t milliseconds) {
    calls_.push_back({Call::Vibrate, milliseconds, {}, -1});
}

void HeadlessVibration::vibratePattern(const std::vector<std::int64_t>& pattern, int repeat) {
    calls_.push_back({Call::Pattern, 0, pattern, repeat});
}

void HeadlessVibration::cancel() {
    calls_.push_back({Call::Cancel, 0, {}, -1});
}

namespace {
std::unique_ptr<VibrationBackend>& slot() {
    static std::unique_ptr<VibrationBackend> backend = std::make_unique<HeadlessVibration>();
    return backend;
}
}  // namespace

VibrationBackend& vibration() {
    return *slot();
}

void setVibrationBackend(std::unique_ptr<VibrationBackend> backend) {
    slot() = backend ? std::move(backend) : std::make_unique<HeadlessVibration>();
}

HeadlessVibration* headlessVibration() {
    return dynamic_cast<HeadlessVibration*>(slot().get());
}

}  // namespace ll
