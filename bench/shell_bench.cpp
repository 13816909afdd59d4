// Engine time of the home screen: one headless frame, and a scene switch.
#include "registry/AppScripts.h"
#include "platform/app/engine.h"
#include "platform/core/log.h"
#include "players/common/player.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

std::unique_ptr<ll::Engine> homeEngine(const std::string& dataDir) {
    std::filesystem::create_directories(dataDir);
    ll::EngineOptions o;
    o.dataDir = dataDir;
    o.prefsFile = ":memory:";
    auto engine = ll::makeEngine(std::move(o));
    for (int i = 0; i < 320 && engine->scenes().activeSceneName() != "HomeScene"; ++i)
        engine->frame(ll::kHeadlessFrameTime);
    engine->frame(ll::kHeadlessFrameTime);
    return engine;
}

std::string benchDir() {
    return (std::filesystem::temp_directory_path() / "learner-lane-bench").string();
}

void BM_HomeScreenFrame(benchmark::State& state) {
    auto engine = homeEngine(benchDir());
    for (auto _ : state) engine->frame(ll::kHeadlessFrameTime);
    ll::log().clear();
}
BENCHMARK(BM_HomeScreenFrame)->Unit(benchmark::kMicrosecond);

// Home screen to exit screen and back: two immediate scene loads, each with
// the new scene's created and started hooks.
void BM_SceneSwitch(benchmark::State& state) {
    auto engine = homeEngine(benchDir());
    for (auto _ : state) {
        engine->scenes().load("ExitScene");
        engine->frame(ll::kHeadlessFrameTime);
        engine->scenes().load("HomeScene");
        engine->frame(ll::kHeadlessFrameTime);
    }
    state.counters["switches"] =
        benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    ll::log().clear();
}
BENCHMARK(BM_SceneSwitch)->Unit(benchmark::kMillisecond);

}  // namespace
