// Keyboard and game-controller focus: every screen can be used without a
// pointer.
//
// One control at a time has the focus. Tab and Shift+Tab move it through
// the controls in the order the screen lays them out (the scene's order);
// the arrow keys and the controller's d-pad move it to the nearest control
// in that direction; Enter, Space and the controller's A press it. PageUp,
// PageDown, Home and End move the list the focus is in (else the one under
// the pointer, else the first on screen) a page or to an end; an arrow with
// no control beyond it moves that list a step. The controller's B and Back
// are the back key.
//
// A control takes the focus only where a press could reach it: shown,
// interactable, doing something when pressed (a lock cover does not), and
// not covered (a prompt over a screen keeps the focus inside the prompt).
// A control scrolled out of its list can take it; the list then moves to
// show it.
//
// The ring shows once a key moved the focus, and goes when the pointer is
// pressed or text is typed (Enter then belongs to the screen again: the
// quiz's next question, the lookup's search). A key the focus used is used
// up, so that the screen's own handling of the same key does not act too.
//
// Screens whose keys mean something else while they run (the driving
// level: arrows steer, Space brakes) call yieldKeys() every frame; the
// focus then leaves those keys alone. A text field that takes the typing
// calls claimTyping() every frame: Space then types a space.
#pragma once

#include "platform/core/object.h"
#include "platform/ui/widgets.h"

#include <vector>

namespace ll {

class Input;
class SceneManager;

class FocusNavigator {
  public:
    Selectable* focused() const;
    // The ring shows on a control shown now.
    bool ringShown() const;
    // Gives `control` the focus (nothing for null), the ring shown or not.
    void setFocus(Selectable* control, bool showRing);
    void hideRing() { ring_ = false; }

    void yieldKeys(long long frame) { yieldFrame_ = frame; }
    void claimTyping(long long frame) { typingFrame_ = frame; }
    bool keysYielded(long long frame) const { return yieldFrame_ >= frame - 1; }

    // A pointer went down on `control` (or on none): the ring goes, and the
    // focus follows the press.
    void pointerPressed(Selectable* control, const SceneManager& scenes);

    // Once a frame, after input: acts on the keys. Answers the control to
    // press (the caller presses it), or null.
    Selectable* frame(const SceneManager& scenes, Input& in, long long frameCount);

    // The controls that can take the focus now, in layout order.
    static std::vector<Selectable*> focusables(const SceneManager& scenes);
    static bool canTakeFocus(Selectable& control, const SceneManager& scenes);

  private:
    void moveTo(Selectable* control);
    Ref<Component> focused_;
    bool ring_ = false;
    long long yieldFrame_ = -10, typingFrame_ = -10;
};

// The running app's focus.
FocusNavigator& focus();

}  // namespace ll
