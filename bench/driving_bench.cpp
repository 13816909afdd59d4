// A driving level, headless: one whole frame of "GameScene" on the test drive
// (the town, track 7) while the autopilot drives it with the player's
// controls, and the same on a practice track. When the drive ends the level
// is loaded again off the clock, so every timed frame is a frame of driving.
#include "driving/Autopilot.h"
#include "platform/app/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "players/common/player.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

std::unique_ptr<ll::Engine> level(int track) {
    std::string dir = (std::filesystem::temp_directory_path() / "learner-lane-bench").string();
    std::filesystem::create_directories(dir);
    ll::EngineOptions o;
    o.dataDir = dir;
    o.prefsFile = ":memory:";
    auto engine = ll::makeEngine(std::move(o));
    engine->prefs().setInt("SelectedTrack", track);
    engine->prefs().setInt("LevelCompleted", 9);
    engine->scenes().load("GameScene");
    engine->frame(ll::kHeadlessFrameTime);
    return engine;
}

// The level from its start, the intro closed and the autopilot at the wheel.
bool startDrive(ll::Engine& engine) {
    if (engine.scenes().activeSceneName() != "GameScene") engine.scenes().load("GameScene");
    engine.frame(ll::kHeadlessFrameTime);
    engine.time().setTimeScale(1);  // as the intro popup's "Drive" does
    if (ll::Object* popup = engine.scenes().findPath("popup/panel")) popup->setActive(false);
    Autopilot* pilot = Autopilot::instance.get();
    if (!pilot) return false;
    pilot->Drive();
    return pilot->driving;
}

void levelFrame(benchmark::State& state, int track) {
    auto engine = level(track);
    if (!startDrive(*engine)) {
        state.SkipWithError("the level does not load or the autopilot cannot drive it");
        return;
    }
    int restarts = 0;
    for (auto _ : state) {
        engine->frame(ll::kHeadlessFrameTime);
        Autopilot* pilot = Autopilot::instance.get();
        if (engine->scenes().activeSceneName() != "GameScene" || !pilot ||
            pilot->state == "finished") {
            state.PauseTiming();
            engine->scenes().load("GameScene");
            startDrive(*engine);
            ++restarts;
            state.ResumeTiming();
        }
    }
    // Seconds of the level per second of wall time.
    state.counters["x_real_time"] =
        benchmark::Counter(ll::kHeadlessFrameTime, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["colliders"] = static_cast<double>(engine->physics().colliderCount());
    state.counters["drives"] = restarts + 1;
    ll::log().clear();
}

void BM_GameSceneFrameTestDrive(benchmark::State& state) {
    levelFrame(state, 7);
}
BENCHMARK(BM_GameSceneFrameTestDrive)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

void BM_GameSceneFrameFigureOfEight(benchmark::State& state) {
    levelFrame(state, 4);
}
BENCHMARK(BM_GameSceneFrameFigureOfEight)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
