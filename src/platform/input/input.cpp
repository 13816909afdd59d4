#include "platform/input/input.h"

namespace ll {

void Input::queueKey(std::string key, bool down) {
    keyQueue_.push_back({std::move(key), down});
}

void Input::queuePointer(Vec2 position, bool down) {
    pointerQueue_.push_back({down ? PointerEvent::Down : PointerEvent::Up, position});
}

void Input::queuePointerMove(Vec2 position) {
    pointerQueue_.push_back({PointerEvent::Move, position});
}

void Input::queueWheel(Vec2 position, float notches) {
    pointerQueue_.push_back({PointerEvent::Wheel, position, notches});
}

void Input::queueAxis(std::string name, float value) {
    axisQueue_[std::move(name)] = value;
}

float Input::axis(std::string_view name) const {
    auto it = axes_.find(name);
    return it == axes_.end() ? 0.0f : it->second;
}

std::deque<Input::PointerEvent> Input::beginFrame() {
    for (auto& [k, v] : axisQueue_) axes_[k] = v;
    axisQueue_.clear();
    down_.clear();
    up_.clear();
    // One change per key per frame, so a press and its release always fall
    // in different frames.
    std::set<std::string> seen;
    while (!keyQueue_.empty() && !seen.count(keyQueue_.front().key)) {
        auto e = keyQueue_.front();
        keyQueue_.pop_front();
        seen.insert(e.key);
        if (e.down) {
            if (!held_.count(e.key)) down_.insert(e.key);
            held_.insert(e.key);
        } else {
            if (held_.erase(e.key)) up_.insert(e.key);
        }
    }
    std::deque<PointerEvent> out;
    while (!pointerQueue_.empty()) {
        auto e = pointerQueue_.front();
        pointerQueue_.pop_front();
        pointer_ = e.position;
        out.push_back(e);
        if (e.kind == PointerEvent::Down) pointerHeld_ = true;
        if (e.kind == PointerEvent::Up) pointerHeld_ = false;
        if (e.kind == PointerEvent::Down || e.kind == PointerEvent::Up) break;
    }
    return out;
}

}  // namespace ll
