// Sound: sources that play clips, and the global listener volume that
// scales every sound of every screen. A source is switched on and off as a
// component (setEnabled); switching it off stops what it plays, switching it
// on starts a play-on-start clip again. The device behind it is a backend:
// the headless one records what was asked.
#pragma once

#include "platform/core/object.h"
#include "platform/core/reflect.h"

#include <memory>
#include <string>
#include <vector>

namespace ll {

class AudioBackend {
  public:
    virtual ~AudioBackend() = default;
    // Returns a voice id, or 0 when nothing plays.
    virtual int play(const std::string& clip, bool loop, float volume) = 0;
    virtual void stop(int voice) = 0;
    virtual void setVoiceVolume(int voice, float volume) = 0;
    virtual void setListenerVolume(float volume) = 0;
};

// Records every call; voices never end by themselves.
class HeadlessAudio : public AudioBackend {
  public:
    struct Played {
        std::string clip;
        bool loop;
        float volume;
    };
    int play(const std::string& clip, bool loop, float volume) override;
    void stop(int voice) override;
    void setVoiceVolume(int, float) override {}
    void setListenerVolume(float volume) override { listener = volume; }
    std::vector<Played> played;
    std::vector<int> stopped;
    float listener = 1;

  private:
    int next_ = 1;
};

class AudioSource : public Component {
  public:
    static constexpr const char* kTypeName = "AudioSource";
    AudioClip clip;
    bool loop = false;
    bool playOnStart = false;
    float volume = 1;

    void play();
    void stop();
    bool isPlaying() const { return voice_ != 0; }
    void onEnable() override;
    void onDisable() override;
    ~AudioSource() override;
    static void bind(ClassBuilder<AudioSource>& b);

  private:
    int voice_ = 0;
};

class Audio {
  public:
    explicit Audio(std::unique_ptr<AudioBackend> backend);
    float listenerVolume() const { return volume_; }
    void setListenerVolume(float v);
    AudioBackend& backend() { return *backend_; }

  private:
    std::unique_ptr<AudioBackend> backend_;
    float volume_ = 1;
};

Audio& audio();

// Registers the sound components with the reflection registry.
void registerAudioComponents();

}  // namespace ll
