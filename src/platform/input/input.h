// Input as the scripts see it: keys by name ("Escape" is the back key), and
// pointer presses that players turn into user-interface clicks, and wheel
// turns (a mouse wheel, a touchpad's two-finger scroll) that scroll the scroll
// view under the pointer. Events queued
// by a player or the driver take effect at the start of the next frame, so a
// key is "down" in exactly one frame however long it is held.
#pragma once

#include "platform/core/math.h"

#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace ll {

class Input {
  public:
    bool getKeyDown(std::string_view key) const { return down_.count(std::string(key)) > 0; }
    bool getKey(std::string_view key) const { return held_.count(std::string(key)) > 0; }
    bool getKeyUp(std::string_view key) const { return up_.count(std::string(key)) > 0; }
    bool backKeyDown() const { return getKeyDown("Escape"); }
    Vec2 pointerPosition() const { return pointer_; }  // reference units
    // A game controller's stick or trigger by name ("GamepadLeftX",
    // "GamepadRightTrigger"): -1 to 1 for sticks, 0 to 1 for triggers, 0 when
    // there is none. Its buttons are keys ("GamepadA", "GamepadDPadUp").
    float axis(std::string_view name) const;
    bool pointerHeld() const { return pointerHeld_; }

    // Queued for the next frame.
    void queueKey(std::string key, bool down);
    void queuePointer(Vec2 position, bool down);
    void queuePointerMove(Vec2 position);
    // Wheel notches at a point: positive scrolls up (towards the top), as
    // SDL counts them; touchpads give fractions.
    void queueWheel(Vec2 position, float notches);
    void queueAxis(std::string name, float value);

    struct PointerEvent {
        enum Kind { Move, Down, Up, Wheel } kind;
        Vec2 position;
        float notches = 0;
    };
    // Called by the engine at the start of a frame: applies queued key
    // events (one down/up pair per frame at most per key) and returns the
    // pointer events to dispatch.
    std::deque<PointerEvent> beginFrame();
    // Forgets that a key went down in this frame (it stays held).
    void dropKeyDown(std::string_view key) { down_.erase(std::string(key)); }

  private:
    struct KeyEvent {
        std::string key;
        bool down;
    };
    std::deque<KeyEvent> keyQueue_;
    std::deque<PointerEvent> pointerQueue_;
    std::set<std::string> down_, up_, held_;
    std::map<std::string, float, std::less<>> axes_, axisQueue_;
    Vec2 pointer_{};
    bool pointerHeld_ = false;
};

Input& input();

}  // namespace ll
