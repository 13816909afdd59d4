// A shared library opened at its first use, in a scope of its own.
//
// Every library the program is linked with joins the scope the dynamic
// linker searches for each symbol of a library opened later, and the GL
// driver opened with the window (its shader compiler is LLVM) has tens of
// thousands of them. libcurl, SDL2_mixer and SDL2_image bring some sixty
// libraries of their own; linked, they made the window open about 90 ms
// later; libcrypto, used for one rare digest, kept 1.4 MB of its pages
// resident. Their functions are defined instead by small forwarders
// (net/curl_on_demand.cpp, audio/sdl_mixer_on_demand.cpp,
// render/gl/sdl_image_on_demand.cpp, core/digest.cpp) that open the
// library with RTLD_LOCAL when the first one is called.
#pragma once

#include <mutex>

namespace ll {

class OnDemandLibrary {
  public:
    explicit OnDemandLibrary(const char* soname) : soname_(soname) {}
    OnDemandLibrary(const OnDemandLibrary&) = delete;
    OnDemandLibrary& operator=(const OnDemandLibrary&) = delete;

    // The function of that name, or null (told on stderr) when the library
    // or the function is missing.
    template <class F>
    F* get(const char* name) {
        return reinterpret_cast<F*>(symbol(name));
    }

  private:
    void* symbol(const char* name);
    const char* soname_;
    std::once_flag opened_;
    void* handle_ = nullptr;
};

}  // namespace ll
