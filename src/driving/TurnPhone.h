// The card that asks for the phone to be turned: a level is driven on a
// screen wider than tall. It sits on a canvas of its own that has a portrait
// layout and is shown only in it, so it is up exactly while the screen is
// upright (the frame is then laid out in portrait); the level's own canvases
// show in landscape only. While it is up the level stands still (time scale
// 0); turned, the level goes on from where it was (its intro card first).
// "Continue anyway" (a desktop window taller than wide) puts the card away
// for the rest of the level: the level is then drawn as on a wide screen,
// with bars above and below.
#pragma once

#include "platform/core/script.h"

class TurnPhone : public ll::Script {
  public:
    bool shown() const { return shown_; }
    void ContinueAnyway();

    void onUpdate() override;
    static void bind(ll::ClassBuilder<TurnPhone>& b);

  private:
    void show(bool on);
    bool shown_ = false;
    float scaleBefore_ = 1;  // the time scale the card froze
};
