#include "shell/LogoScript.h"

#include "platform/core/scenes.h"
#include "common/Constants.h"

void LogoScript::onStart() {
    startRoutine("LoadLaunchScene", LoadLaunchScene());
}

ll::Routine LogoScript::LoadLaunchScene() {
    co_await ll::wait(5.0);
    ll::scenes().load(Constants::HOMESCENE);
}

void LogoScript::bind(ll::ClassBuilder<LogoScript>& b) {
    b.routine("LoadLaunchScene", &LogoScript::LoadLaunchScene);
}
