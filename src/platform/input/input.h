// Input as the scripts see it: keys by name ("Escape" is the back key), and
// pointer presses that players turn into user-interface clicks, and wheel
// turns (a mouse wheel, a touchpad's two-finger scroll) that scroll the scroll
// view under the pointer. Events queued
// by a player or the driver take effect at the start of the next frame, so a
// key is "down" in exactly one frame however long it is held.
//
// Pointers: several can be down at once, each with an id of its own. The
// mouse is pointer 0 (kMouse); each finger touching the screen is another
// (TouchIds hands out the ids). A press, its moves and its release carry the
// id, and a control follows the pointer that pressed it: a thumb on the gas
// and another on the steering wheel drive both at once.
#pragma once

#include "platform/core/math.h"

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ll {

class Input {
  public:
    static constexpr int kMouse = 0;

    bool getKeyDown(std::string_view key) const { return down_.count(std::string(key)) > 0; }
    bool getKey(std::string_view key) const { return held_.count(std::string(key)) > 0; }
    bool getKeyUp(std::string_view key) const { return up_.count(std::string(key)) > 0; }
    bool backKeyDown() const { return getKeyDown("Escape"); }
    // Where a pointer was last seen, in reference units (the mouse's unless
    // another id is asked for), and whether it is down.
    Vec2 pointerPosition(int pointer = kMouse) const;
    bool pointerHeld(int pointer = kMouse) const;
    // The pointers down now, in id order.
    std::vector<int> heldPointers() const;
    // A game controller's stick or trigger by name ("GamepadLeftX",
    // "GamepadRightTrigger"): -1 to 1 for sticks, 0 to 1 for triggers, 0 when
    // there is none. Its buttons are keys ("GamepadA", "GamepadDPadUp").
    float axis(std::string_view name) const;
    // Text typed in this frame (UTF-8), as the keyboard or an input method
    // gave it; keys that type nothing (Backspace, the arrows) are keys only.
    const std::string& typedText() const { return typed_; }
    // Uses the typed text up, so that one field takes it.
    std::string takeTypedText() { return std::exchange(typed_, {}); }

    // Queued for the next frame.
    void queueKey(std::string key, bool down);
    void queuePointer(Vec2 position, bool down, int pointer = kMouse);
    void queuePointerMove(Vec2 position, int pointer = kMouse);
    // Wheel notches at a point: positive scrolls up (towards the top), as
    // SDL counts them; touchpads give fractions.
    void queueWheel(Vec2 position, float notches);
    void queueAxis(std::string name, float value);
    void queueText(std::string utf8);

    // How far (reference units) a finger's press reaches for a control when
    // none lies right under it: half of the smallest target a finger is
    // sure to hit (48 device-independent pixels), set by the player from its
    // window's scale. 0: presses take only what lies under them.
    void setTouchReach(float units) { touchReach_ = units; }
    float touchReach() const { return touchReach_; }

    struct PointerEvent {
        enum Kind { Move, Down, Up, Wheel } kind;
        Vec2 position;
        float notches = 0;
        int pointer = kMouse;
    };
    // Called by the engine at the start of a frame: applies queued key
    // events (one down/up pair per frame at most per key) and returns the
    // pointer events to dispatch, in the order they came. A pointer's press
    // or release ends that pointer's events for the frame (a press and its
    // release always fall in different frames); other pointers' go on.
    std::deque<PointerEvent> beginFrame();
    // Forgets that a key went down in this frame (it stays held).
    void dropKeyDown(std::string_view key) { down_.erase(std::string(key)); }
    // Counts `key` as gone down in this frame too (a controller button that
    // stands for the back key).
    void pressAlso(std::string_view key) { down_.insert(std::string(key)); }

  private:
    struct KeyEvent {
        std::string key;
        bool down;
    };
    struct PointerState {
        Vec2 position{};
        bool held = false;
    };
    std::deque<KeyEvent> keyQueue_;
    std::deque<PointerEvent> pointerQueue_;
    std::set<std::string> down_, up_, held_;
    std::map<std::string, float, std::less<>> axes_, axisQueue_;
    std::map<int, PointerState> pointers_;
    float touchReach_ = 0;
    std::string textQueue_, typed_;
};

// Pointer ids for fingers: a player hands each new touch (by the id its
// system gives it) the lowest id from 1 up that no finger down now has, and
// frees it when the finger lifts, so ids stay small and the mouse keeps 0.
class TouchIds {
  public:
    static constexpr int kMaxTouches = 10;
    // The pointer of a finger going down; -1 past kMaxTouches fingers.
    int press(std::int64_t finger);
    // The pointer of a finger down now; -1 for one not known.
    int find(std::int64_t finger) const;
    // The pointer of a finger lifting (forgotten after); -1 for one not known.
    int release(std::int64_t finger);
    void clear() { ids_.clear(); }

  private:
    std::map<std::int64_t, int> ids_;
};

Input& input();

}  // namespace ll
