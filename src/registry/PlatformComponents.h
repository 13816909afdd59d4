// Registers the engine's own components (widgets, sound sources, the 3D
// pass's components, physics bodies and colliders, the vehicle kit) with the
// reflection registry. Each module registers only its own classes; this is
// the one place that gathers them, so no module needs to know the others.
#pragma once

namespace ll {

void registerPlatformComponents();

}  // namespace ll
