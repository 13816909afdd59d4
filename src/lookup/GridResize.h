// One item of the recent-number list: a button whose first child holds a
// registration number. Pressing it searches that number at once. Items are
// stacked in their container in child order, and the container grows to
// hold them all so its scroll view can reach the last one.
#pragma once

#include "platform/core/script.h"

class GridResize : public ll::Script {
  public:
    static constexpr float kGap = 8;

    void onStart() override;
    void change();
    static void bind(ll::ClassBuilder<GridResize>& b);
};
