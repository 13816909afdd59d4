// The physics of a driving level, headless: one physics step of the car
// among 300 static colliders, and one whole frame of the test ground with
// the car driving.
#include "physics_scene.h"

#include "platform/core/log.h"

#include <benchmark/benchmark.h>

namespace {

using llbench::addScenery;
using llbench::drive;
using llbench::testGround;

void BM_PhysicsStepCarAnd300Colliders(benchmark::State& state) {
    auto engine = testGround();
    if (!engine) {
        state.SkipWithError("the test ground does not load");
        return;
    }
    addScenery(*engine);
    drive(*engine);
    state.counters["colliders"] = static_cast<double>(engine->physics().colliderCount());
    for (auto _ : state) llbench::physicsStep(*engine);
    ll::log().clear();
}
BENCHMARK(BM_PhysicsStepCarAnd300Colliders)->Unit(benchmark::kMicrosecond);

void BM_TestGroundFrameDriving(benchmark::State& state) {
    auto engine = testGround();
    if (!engine) {
        state.SkipWithError("the test ground does not load");
        return;
    }
    drive(*engine);
    for (auto _ : state) engine->frame(ll::kHeadlessFrameTime);
    ll::log().clear();
}
BENCHMARK(BM_TestGroundFrameDriving)->Unit(benchmark::kMicrosecond);

}  // namespace
