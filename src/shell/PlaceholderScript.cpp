#include "shell/PlaceholderScript.h"

#include "platform/core/scenes.h"
#include "common/Constants.h"

void PlaceholderScript::Home() {
    ll::scenes().load(Constants::HOMESCENE);
}

void PlaceholderScript::bind(ll::ClassBuilder<PlaceholderScript>& b) {
    b.op("Home", &PlaceholderScript::Home);
}
