// Stands in for a screen that is still being built: a title, a short note
// and a way home, so every route of the home screen leads somewhere.
#pragma once

#include "platform/core/script.h"

class PlaceholderScript : public ll::Script {
  public:
    void Home();
    static void bind(ll::ClassBuilder<PlaceholderScript>& b);
};
