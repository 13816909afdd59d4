// glTF models: any file (text or binary) loads as a model whose every index
// is within its vertices, or fails with an error naming the file; nothing
// may crash, recurse without bound or read outside the model's folder.
#include "platform/model/model.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A folder of its own, with a buffer a model may name beside it.
const std::string& folder() {
    static const std::string dir = [] {
        std::string d = std::filesystem::temp_directory_path() /
                        ("ll-gltf-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        std::ofstream(d + "/buffer.bin", std::ios::binary) << std::string(96, '\0');
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string file = folder() + "/model.gltf";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::string error;
    auto model = ll::loadModel(file, &error);
    if (!model) {
        if (error.find(file) == std::string::npos) __builtin_trap();
        return 0;
    }
    for (const auto& mesh : model->meshes)
        for (const auto& p : mesh.primitives)
            for (std::uint32_t i : p.indices)
                if (i >= p.vertices.size()) __builtin_trap();
    ll::modelTriangles(*model);
    return 0;
}
