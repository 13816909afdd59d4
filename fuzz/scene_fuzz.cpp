// Scene files: any text either loads or fails with a SceneLoadError naming
// the file; nothing else may escape, hang or grow without bound.
#include "platform/core/scene_loader.h"
#include "registry/AppScripts.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool registered = (registerAppScripts(), true);
    (void)registered;
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        ll::loadSceneText(text, "fuzz.json", "Fuzz", LL_DEFAULT_ASSET_DIR, nullptr);
    } catch (const ll::SceneLoadError&) {
    }
    return 0;
}
