// Level selection: opens the covers of the unlocked practice levels and
// starts the chosen one. A covered button cannot be pressed because its
// cover, a control of its own, lies over it and takes the press.
#pragma once

#include "platform/core/script.h"

#include <cstdint>

class LevelSelectionScript : public ll::Script {
  public:
    ll::Ref<ll::Object> panel;  // children 0..6: the buttons of levels 1..7
    ll::Ref<ll::Object> loading;

    void onStart() override;
    void SelectLevel(int level);
    static void bind(ll::ClassBuilder<LevelSelectionScript>& b);

  private:
    std::int32_t LC = 0;
};

// The category panel's test-drive button opens once all practice levels are done.
class CategaryScript : public ll::Script {
  public:
    ll::Ref<ll::Object> panel;  // the test-drive button; child 0 is its lock cover

    void onStart() override;
    static void bind(ll::ClassBuilder<CategaryScript>& b);

  private:
    std::int32_t LC = 0;
};
