#include "platform/audio/audio.h"

#include "platform/app/engine.h"

namespace ll {

int HeadlessAudio::play(const std::string& clip, bool loop, float volume) {
    played.push_back({clip, loop, volume});
    return next_++;
}

void HeadlessAudio::stop(int voice) {
    stopped.push_back(voice);
}

Audio::Audio(std::unique_ptr<AudioBackend> backend) : backend_(std::move(backend)) {}

void Audio::setListenerVolume(float v) {
    volume_ = v < 0 ? 0 : (v > 1 ? 1 : v);
    backend_->setListenerVolume(volume_);
}

void AudioSource::play() {
    if (!isActiveAndEnabled() || !clip) return;
    stop();
    voice_ = audio().backend().play(clip.name, loop, volume);
}

void AudioSource::stop() {
    if (voice_ && Engine::hasCurrent()) audio().backend().stop(voice_);
    voice_ = 0;
}

void AudioSource::onEnable() {
    if (playOnStart) play();
}

void AudioSource::onDisable() {
    stop();
}

AudioSource::~AudioSource() {
    stop();
}

void AudioSource::bind(ClassBuilder<AudioSource>& b) {
    b.field("clip", &AudioSource::clip)
        .field("loop", &AudioSource::loop)
        .field("playOnStart", &AudioSource::playOnStart)
        .field("volume", &AudioSource::volume)
        .property("isPlaying", &AudioSource::isPlaying);
}

void registerAudioComponents() {
    registerClass<AudioSource>("AudioSource");
}

}  // namespace ll
