// The splash screen: shows the app's name for five seconds of game time, then
// opens the home screen. Its scene also carries the two long-lived managers.
#pragma once

#include "platform/core/script.h"

class LogoScript : public ll::Script {
  public:
    void onStart() override;
    ll::Routine LoadLaunchScene();
    static void bind(ll::ClassBuilder<LogoScript>& b);
};
