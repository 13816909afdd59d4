#include "platform/render/pictures.h"

#include <map>

namespace ll {

namespace {

struct Entry {
    std::string bytes;
    unsigned version = 0;
};

std::map<std::string, Entry>& store() {
    static std::map<std::string, Entry> s;
    return s;
}

unsigned gVersion = 0;

}  // namespace

std::string storeRuntimePicture(const std::string& name, std::string bytes) {
    std::string sprite = kRuntimePicturePrefix + name;
    store()[sprite] = {std::move(bytes), ++gVersion};
    return sprite;
}

void forgetRuntimePicture(const std::string& name) {
    store().erase(kRuntimePicturePrefix + name);
}

RuntimePicture runtimePicture(const std::string& sprite) {
    auto it = store().find(sprite);
    if (it == store().end()) return {};
    return {&it->second.bytes, it->second.version};
}

}  // namespace ll
