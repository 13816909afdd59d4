// The SDL2_mixer functions the program calls, each opening the library at
// its first call (see platform/core/on_demand.h for why it is not linked).
#include "platform/core/on_demand.h"

#include <SDL_mixer.h>

namespace {

ll::OnDemandLibrary& mixer() {
    static ll::OnDemandLibrary lib("libSDL2_mixer-2.0.so.0");
    return lib;
}

}  // namespace

#define LL_MIX(ret, name, fallback, params, args)               \
    ret SDLCALL name params {                                   \
        static auto* real = mixer().get<decltype(name)>(#name); \
        return real ? real args : fallback;                     \
    }
#define LL_MIX_VOID(name, params, args)                         \
    void SDLCALL name params {                                  \
        static auto* real = mixer().get<decltype(name)>(#name); \
        if (real) real args;                                    \
    }

extern "C" {

LL_MIX(int, Mix_OpenAudio, -1, (int rate, Uint16 format, int channels, int chunk),
       (rate, format, channels, chunk))
LL_MIX_VOID(Mix_CloseAudio, (void), ())
LL_MIX(int, Mix_AllocateChannels, 0, (int n), (n))
LL_MIX(int, Mix_MasterVolume, 0, (int v), (v))
LL_MIX(int, Mix_Volume, 0, (int channel, int v), (channel, v))
LL_MIX(Mix_Chunk*, Mix_LoadWAV, nullptr, (const char* file), (file))
LL_MIX_VOID(Mix_FreeChunk, (Mix_Chunk * c), (c))
LL_MIX(int, Mix_PlayChannel, -1, (int channel, Mix_Chunk* c, int loops), (channel, c, loops))
LL_MIX(int, Mix_HaltChannel, 0, (int channel), (channel))
LL_MIX(int, Mix_Playing, 0, (int channel), (channel))

}  // extern "C"
