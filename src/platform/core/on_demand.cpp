#include "platform/core/on_demand.h"

#include <dlfcn.h>

#include <cstdio>

namespace ll {

void* OnDemandLibrary::symbol(const char* name) {
    std::call_once(opened_, [this] {
        handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            std::fprintf(stderr, "learner-lane: cannot open %s: %s\n", soname_, dlerror());
    });
    if (!handle_) return nullptr;
    void* f = dlsym(handle_, name);
    if (!f) std::fprintf(stderr, "learner-lane: %s has no %s\n", soname_, name);
    return f;
}

}  // namespace ll
