// A bookmark control: a button that keeps or drops the bookmark of one bank
// entry (by its lasting id) and says which, "☆ Bookmark" or "★ Bookmarked".
// On each question of the quiz and the exam screen and on each review and
// study row; the screen tells it the entry it stands for. A control with no
// entry (a bank entry without an id, nothing on screen) is hidden.
#pragma once

#include "platform/core/event.h"
#include "platform/core/script.h"
#include "platform/ui/widgets.h"

#include <string>

class BookmarkToggle : public ll::Script {
  public:
    std::string entry;
    ll::Ref<ll::Text> label;
    bool isOn = false;
    // After the bookmark was kept or dropped: its state now.
    ll::Event<bool> onChanged;

    // Stands for `id` from now on and shows its state.
    void showFor(const std::string& id);
    void toggle();
    void onStart() override;
    static void bind(ll::ClassBuilder<BookmarkToggle>& b);

  private:
    void show();
    bool listening_ = false;
};
