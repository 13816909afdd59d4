// Pictures made at run time, such as downloaded images: their encoded bytes
// (PNG or JPEG) kept under a name. A RawImage or Image whose sprite is
// "runtime/<name>" shows the picture; storing new bytes under the same name
// replaces what is shown. Process-wide, like the pictures of the assets.
#pragma once

#include <string>

namespace ll {

inline constexpr const char* kRuntimePicturePrefix = "runtime/";

// Returns the sprite name to show the picture with ("runtime/<name>").
std::string storeRuntimePicture(const std::string& name, std::string bytes);
void forgetRuntimePicture(const std::string& name);

struct RuntimePicture {
    const std::string* bytes = nullptr;  // null when nothing is stored
    unsigned version = 0;                // grows with every store
};
// By sprite name ("runtime/<name>").
RuntimePicture runtimePicture(const std::string& sprite);

}  // namespace ll
