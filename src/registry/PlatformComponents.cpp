#include "registry/PlatformComponents.h"

#include "platform/audio/audio.h"
#include "platform/physics/physics.h"
#include "platform/render/mesh.h"
#include "platform/ui/widgets.h"
#include "platform/vehicle/controls.h"

namespace ll {

void registerPlatformComponents() {
    registerUiComponents();
    registerAudioComponents();
    registerRenderComponents();
    registerPhysicsComponents();
    registerVehicleComponents();
}

}  // namespace ll
