#include "platform/audio/sdl_audio.h"

#include "platform/core/asset_dirs.h"
#include "platform/core/log.h"
#include "platform/core/scene_loader.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace ll {

#ifdef __EMSCRIPTEN__
// 1 while the package is coming (asked for now, or before), 2 once it is in
// the file system, 3 when it could not be had.
// clang-format off
EM_JS(int, ll_want_package, (const char* name), {
    return Module.llWantPackage ? Module.llWantPackage(UTF8ToString(name)) : 3;
});
// clang-format on

void wantVoiceClips(const std::string& language) {
    ll_want_package(("voice-" + language).c_str());
}

// The web player has no threads: the device opens on the main thread at the
// first sound (or open()), and the browser keeps it silent until the page's
// first tap or key, when SDL resumes it.
void SdlAudio::ensureOpen() {
    if (!go_ || opened_) return;
    opened_ = true;
    openDevice();
    if (!problem_.empty()) logInfo(problem_);
}

SdlAudio::SdlAudio(std::string assetDir, bool) : assetDir_(std::move(assetDir)) {
    if (assetDir_.empty()) assetDir_ = builtInAssetDir();
}

void SdlAudio::open() {
    go_ = true;
    ensureOpen();
}
#else
void SdlAudio::ensureOpen() {
    if (!opener_.joinable()) return;
    open();
    opener_.join();
    // Told here, on the main thread, where the log lives.
    if (!problem_.empty()) logInfo(problem_);
}

SdlAudio::SdlAudio(std::string assetDir, bool heldBack) : assetDir_(std::move(assetDir)) {
    if (assetDir_.empty()) assetDir_ = builtInAssetDir();
    go_ = !heldBack;
    opener_ = std::thread([this] {
        {
            std::unique_lock lock(gateMutex_);
            gate_.wait(lock, [this] { return go_; });
        }
        openDevice();
        SDL_TLSCleanup();  // SDL's per-thread error text, not freed for threads it did not start
    });
}

void SdlAudio::open() {
    {
        std::lock_guard lock(gateMutex_);
        go_ = true;
    }
    gate_.notify_all();
}
#endif

void SdlAudio::openDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        problem_ = std::string("No sound device; the app runs silent: ") + SDL_GetError();
        return;
    }
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        problem_ = std::string("No sound device; the app runs silent: ") + Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(32);
    open_ = true;
    Mix_MasterVolume(MIX_MAX_VOLUME);
}

SdlAudio::~SdlAudio() {
    ensureOpen();
    if (!open_) return;
    Mix_HaltChannel(-1);
    for (auto& [name, c] : chunks_)
        if (c) Mix_FreeChunk(c);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* SdlAudio::chunk(const std::string& clip) {
    auto it = chunks_.find(clip);
    if (it != chunks_.end()) return it->second;
    std::string file = findAssetFile(assetDir_, clip, "sound");
    // Sounds made at build time (the spoken messages) sit with the built art.
    if (file.empty() && clip.find("..") == std::string::npos)
        file = findAssetFile(builtInArtDir(), clip, "sound");
#ifdef __EMSCRIPTEN__
    // A spoken message whose language's package is still coming stays
    // silent this time, and is not remembered as missing.
    if (file.empty() && clip.rfind("voice/", 0) == 0) {
        std::string language = clip.substr(6, clip.find('/', 6) - 6);
        if (ll_want_package(("voice-" + language).c_str()) == 1) return nullptr;
    }
#endif
    Mix_Chunk* c = file.empty() ? nullptr : Mix_LoadWAV(file.c_str());
    if (!c)
        logError("Sound '" + clip + "' cannot be played" +
                 (file.empty() ? "" : std::string(": ") + Mix_GetError()));
    return chunks_[clip] = c;
}

int SdlAudio::channelOf(int voice) const {
    auto it = voices_.find(voice);
    return it == voices_.end() ? -1 : it->second;
}

int SdlAudio::play(const std::string& clip, bool loop, float volume) {
    ensureOpen();
    int voice = next_++;
    if (!open_) return voice;
    Mix_Chunk* c = chunk(clip);
    if (!c) return voice;
    int channel = Mix_PlayChannel(-1, c, loop ? -1 : 0);
    if (channel < 0) return voice;
    // A channel freed by a finished sound may be reused: forget its old voice.
    for (auto it = voices_.begin(); it != voices_.end();)
        it = it->second == channel ? voices_.erase(it) : std::next(it);
    voices_[voice] = channel;
    Mix_Volume(channel,
               static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
    return voice;
}

void SdlAudio::stop(int voice) {
    ensureOpen();
    int channel = channelOf(voice);
    voices_.erase(voice);
    if (open_ && channel >= 0) Mix_HaltChannel(channel);
}

void SdlAudio::setVoiceVolume(int voice, float volume) {
    ensureOpen();
    int channel = channelOf(voice);
    if (open_ && channel >= 0)
        Mix_Volume(channel,
                   static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
}

void SdlAudio::setListenerVolume(float volume) {
    ensureOpen();
    listener_ = std::clamp(volume, 0.0f, 1.0f);
    if (open_) Mix_MasterVolume(static_cast<int>(std::lround(listener_ * MIX_MAX_VOLUME)));
}

int SdlAudio::masterVolume() {
    ensureOpen();
    return open_ ? Mix_MasterVolume(-1) : static_cast<int>(std::lround(listener_ * MIX_MAX_VOLUME));
}

}  // namespace ll
