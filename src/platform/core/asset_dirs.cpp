#include "platform/core/asset_dirs.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace ll {

namespace {

struct Dirs {
    std::string assets;
    std::string art;
};

const Dirs& dirs() {
    static const Dirs d = [] {
        std::error_code ec;
        fs::path self = fs::read_symlink("/proc/self/exe", ec);
        std::string installed = ec ? std::string() : installedAssetDir(self.string());
        if (!installed.empty()) return Dirs{installed, installed + "/art"};
        return Dirs{LL_DEFAULT_ASSET_DIR, LL_ART_DIR};
    }();
    return d;
}

}  // namespace

std::string installedAssetDir(const std::string& program) {
    std::error_code ec;
    fs::path dir =
        (fs::path(program).parent_path() / LL_INSTALLED_ASSETS_FROM_BIN).lexically_normal();
    // The scenes mark a complete asset folder; a stray empty directory does not count.
    if (!fs::is_directory(dir / "scenes", ec)) return {};
    return dir.string();
}

const std::string& builtInAssetDir() {
    return dirs().assets;
}

const std::string& builtInArtDir() {
    return dirs().art;
}

}  // namespace ll
