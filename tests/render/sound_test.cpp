// Sound through SDL2_mixer on SDL's silent "dummy" device: clips play and
// the listener volume scales every voice.
#include "platform/audio/sdl_audio.h"
#include "players/common/driver.h"
#include "players/common/player.h"
#include "support/test_app.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>

TEST(SdlAudio, PlaysClipsAndAppliesTheListenerVolume) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ll::SdlAudio audio(LL_DEFAULT_ASSET_DIR);
    ASSERT_TRUE(audio.hasDevice());
    int music = audio.play("sounds/music", true, 0.6f);
    int click = audio.play("sounds/click", false, 1.0f);
    EXPECT_NE(music, 0);
    EXPECT_NE(click, music);
    EXPECT_GE(Mix_Playing(-1), 1);
    EXPECT_EQ(audio.masterVolume(), MIX_MAX_VOLUME);
    audio.setListenerVolume(0);
    EXPECT_EQ(audio.masterVolume(), 0);
    audio.setListenerVolume(0.5f);
    EXPECT_EQ(audio.masterVolume(), MIX_MAX_VOLUME / 2);
    audio.stop(music);
    audio.stop(click);
    EXPECT_EQ(Mix_Playing(-1), 0);
    // A missing clip is a log line, never a crash; the voice just stays silent.
    EXPECT_NE(audio.play("sounds/none", false, 1), 0);
}

TEST(SdlAudio, TheSoundSwitchSilencesEverySound) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    lltest::TempDir dir;
    ll::EngineOptions eo;
    eo.dataDir = dir.path();
    eo.prefsFile = ":memory:";
    auto backend = std::make_unique<ll::SdlAudio>(LL_DEFAULT_ASSET_DIR);
    ll::SdlAudio* audio = backend.get();
    eo.audio = std::move(backend);
    auto engine = ll::makeEngine(std::move(eo));
    ASSERT_NE(engine, nullptr);
    engine->prefs().setInt("ISSOUNDON", 0);
    ll::Driver driver(*engine);
    driver.handle({{"cmd", "wait"}, {"seconds", 5.1}});
    ASSERT_EQ(engine->scenes().activeSceneName(), "HomeScene");
    EXPECT_EQ(audio->masterVolume(), 0) << "the home screen's music plays aloud with the sound off";
    driver.handle({{"cmd", "click"}, {"path", "Settings"}});
    driver.handle({{"cmd", "click"}, {"path", "settingsPanel/sound"}});
    EXPECT_EQ(audio->masterVolume(), MIX_MAX_VOLUME);
}
