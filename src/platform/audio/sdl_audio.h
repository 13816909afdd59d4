// Sound through SDL2_mixer. Clips are the sound assets ("sounds/click" is
// assets/sounds/click.wav or .ogg), decoded once and kept. The listener
// volume scales every voice (the mixer's master volume). Without a sound
// device the backend stays silent but still hands out voices, so the app
// behaves the same. The device opens on a thread of its own so the first
// frame does not wait for it; the first sound waits if it must.
//
// Opening the device loads SDL2_mixer and the libraries behind it (a few
// dozen), and the dynamic loader lets one thread load at a time: begun with
// the window, it held up the loading of the GL driver by 5-15 ms. A start
// can hold the opening back until its first frame is shown.
#pragma once

#include "platform/audio/audio.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

struct Mix_Chunk;

namespace ll {

#ifdef __EMSCRIPTEN__
// The web player's spoken messages are a package per language
// (voice-<lang>.data), fetched while the app runs: asks the page for the
// language's package now, unless it is in or on its way.
void wantVoiceClips(const std::string& language);
#endif

class SdlAudio : public AudioBackend {
  public:
    // Held back, the device opens at open() or at the first sound, whichever comes first.
    explicit SdlAudio(std::string assetDir, bool heldBack = false);
    ~SdlAudio() override;

    int play(const std::string& clip, bool loop, float volume) override;
    void stop(int voice) override;
    void setVoiceVolume(int voice, float volume) override;
    void setListenerVolume(float volume) override;

    bool hasDevice() {
        ensureOpen();
        return open_;
    }
    // Lets a device held back open now, on its own thread (any thread may call it).
    void open();
    float listenerVolume() const { return listener_; }
    // The mixer's current master volume, 0 to 128 (for tests).
    int masterVolume();

  private:
    void openDevice();
    void ensureOpen();
    std::thread opener_;
    std::mutex gateMutex_;
    std::condition_variable gate_;
    bool go_ = true;       // the opener may open the device
    bool opened_ = false;  // the web player's: the device was opened (or tried)
    std::string problem_;
    Mix_Chunk* chunk(const std::string& clip);
    int channelOf(int voice) const;
    std::string assetDir_;
    bool open_ = false;
    float listener_ = 1;
    int next_ = 1;
    std::map<std::string, Mix_Chunk*> chunks_;
    std::map<int, int> voices_;  // voice → channel
};

}  // namespace ll
