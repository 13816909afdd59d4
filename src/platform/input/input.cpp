#include "platform/input/input.h"

namespace ll {

void Input::queueKey(std::string key, bool down) {
    keyQueue_.push_back({std::move(key), down});
}

void Input::queuePointer(Vec2 position, bool down, int pointer) {
    pointerQueue_.push_back({down ? PointerEvent::Down : PointerEvent::Up, position, 0, pointer});
}

void Input::queuePointerMove(Vec2 position, int pointer) {
    pointerQueue_.push_back({PointerEvent::Move, position, 0, pointer});
}

void Input::queueWheel(Vec2 position, float notches) {
    pointerQueue_.push_back({PointerEvent::Wheel, position, notches, kMouse});
}

void Input::queueText(std::string utf8) {
    textQueue_ += utf8;
}

void Input::queueAxis(std::string name, float value) {
    axisQueue_[std::move(name)] = value;
}

float Input::axis(std::string_view name) const {
    auto it = axes_.find(name);
    return it == axes_.end() ? 0.0f : it->second;
}

Vec2 Input::pointerPosition(int pointer) const {
    auto it = pointers_.find(pointer);
    return it == pointers_.end() ? Vec2{} : it->second.position;
}

bool Input::pointerHeld(int pointer) const {
    auto it = pointers_.find(pointer);
    return it != pointers_.end() && it->second.held;
}

std::vector<int> Input::heldPointers() const {
    std::vector<int> out;
    for (auto& [id, p] : pointers_)
        if (p.held) out.push_back(id);
    return out;
}

std::deque<Input::PointerEvent> Input::beginFrame() {
    for (auto& [k, v] : axisQueue_) axes_[k] = v;
    axisQueue_.clear();
    down_.clear();
    up_.clear();
    typed_ = std::exchange(textQueue_, {});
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
    // Likewise one press or release per pointer: the events of a pointer
    // after its press or release wait, in order, for the next frame.
    std::deque<PointerEvent> out, later;
    std::set<int> done;
    for (auto& e : pointerQueue_) {
        if (done.count(e.pointer)) {
            later.push_back(e);
            continue;
        }
        PointerState& p = pointers_[e.pointer];
        p.position = e.position;
        out.push_back(e);
        if (e.kind == PointerEvent::Down || e.kind == PointerEvent::Up) {
            p.held = e.kind == PointerEvent::Down;
            done.insert(e.pointer);
        }
    }
    pointerQueue_ = std::move(later);
    // Fingers come and go; only the mouse is remembered while up.
    for (auto it = pointers_.begin(); it != pointers_.end();)
        it = it->first != kMouse && !it->second.held && !done.count(it->first) ? pointers_.erase(it)
                                                                               : std::next(it);
    return out;
}

int TouchIds::press(std::int64_t finger) {
    if (int known = find(finger); known >= 0) return known;
    if (ids_.size() >= kMaxTouches) return -1;
    std::set<int> used;
    for (auto& [f, id] : ids_) used.insert(id);
    int id = 1;
    while (used.count(id)) ++id;
    ids_[finger] = id;
    return id;
}

int TouchIds::find(std::int64_t finger) const {
    auto it = ids_.find(finger);
    return it == ids_.end() ? -1 : it->second;
}

int TouchIds::release(std::int64_t finger) {
    auto it = ids_.find(finger);
    if (it == ids_.end()) return -1;
    int id = it->second;
    ids_.erase(it);
    return id;
}

}  // namespace ll
