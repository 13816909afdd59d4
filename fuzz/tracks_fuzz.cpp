// The driving level's track part as the app reads it: any text in
// scenes/level/tracks.json, included by a scene, loads or fails with a
// SceneLoadError naming the file; the other assets are the real ones.
#include "platform/core/scene_loader.h"
#include "registry/AppScripts.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// An asset folder whose every entry but scenes/level/ is the real one's.
const std::string& assets() {
    static const std::string dir = [] {
        std::string d = fs::temp_directory_path() / ("ll-tracks-fuzz-" + std::to_string(::getpid()));
        fs::path real = LL_DEFAULT_ASSET_DIR;
        fs::create_directories(d + "/scenes/level");
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(real))
            if (e.path().filename() != "scenes") fs::create_symlink(e.path(), d / e.path().filename(), ec);
        fs::create_symlink(real / "scenes" / "parts", d + "/scenes/parts", ec);
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool registered = (registerAppScripts(), true);
    (void)registered;
    std::ofstream(assets() + "/scenes/level/tracks.json", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        ll::loadSceneText(R"({"objects": [{"name": "Level", "children": [{"include": "level/tracks.json"}]}]})",
                          "fuzz.json", "Fuzz", assets(), nullptr);
    } catch (const ll::SceneLoadError&) {
    }
    return 0;
}
