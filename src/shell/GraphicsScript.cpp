#include "shell/GraphicsScript.h"

#include "platform/app/engine.h"

void GraphicsScript::SetQuality(std::int32_t quality) {
    ll::graphics().choose(ll::GraphicsQuality::fromPref(quality));
    paint();
}

std::int32_t GraphicsScript::chosen() const {
    return static_cast<std::int32_t>(ll::graphics().setting());
}

void GraphicsScript::bind(ll::ClassBuilder<GraphicsScript>& b) {
    bindRow(b);
    b.op("SetQuality", &GraphicsScript::SetQuality);
}
