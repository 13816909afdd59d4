// The SDL2_image functions the program calls, each opening the library at
// its first call (see platform/core/on_demand.h for why it is not linked).
#include "platform/core/on_demand.h"

#include <SDL_image.h>

namespace {

ll::OnDemandLibrary& image() {
    static ll::OnDemandLibrary lib("libSDL2_image-2.0.so.0");
    return lib;
}

}  // namespace

#define LL_IMG(ret, name, fallback, params, args)               \
    ret SDLCALL name params {                                   \
        static auto* real = image().get<decltype(name)>(#name); \
        return real ? real args : fallback;                     \
    }

extern "C" {

LL_IMG(SDL_Surface*, IMG_Load, nullptr, (const char* file), (file))
LL_IMG(SDL_Surface*, IMG_Load_RW, nullptr, (SDL_RWops * src, int freesrc), (src, freesrc))
LL_IMG(int, IMG_SavePNG, -1, (SDL_Surface * surface, const char* file), (surface, file))
LL_IMG(int, IMG_SavePNG_RW, -1, (SDL_Surface * surface, SDL_RWops* dst, int freedst),
       (surface, dst, freedst))

}  // extern "C"
