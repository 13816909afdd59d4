// The physics of a driving level, headless: one physics step of the car
// among 300 static colliders, and one whole frame of the test ground with
// the car driving.
#include "platform/app/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/vehicle/controls.h"
#include "players/common/player.h"
#include "registry/AppScripts.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

std::unique_ptr<ll::Engine> testGround() {
    std::string dir = (std::filesystem::temp_directory_path() / "learner-lane-bench").string();
    std::filesystem::create_directories(dir);
    registerAppScripts();
    ll::EngineOptions o;
    o.dataDir = dir;
    o.prefsFile = ":memory:";
    auto engine = std::make_unique<ll::Engine>(std::move(o));
    if (!engine->start("TestGround")) return nullptr;
    engine->frame(ll::kHeadlessFrameTime);
    return engine;
}

// Gas held and the wheel half to the right: the car drives circles in the yard.
void drive(ll::Engine& engine) {
    auto* controls = engine.scenes().findPath("Canvas/Controller Buttons");
    controls->findChild("Gas")->getComponent<ll::Pedal>()->press();
    controls->findChild("SteeringWheel")->getComponent<ll::SteeringWheel>()->setValue(0.5f);
    for (int i = 0; i < 120; ++i) engine.frame(ll::kHeadlessFrameTime);
}

// Kerbs, posts and bollards: 300 static boxes, cylinders and capsules over
// the field, none in the car's circle.
void addScenery(ll::Engine& engine) {
    ll::Scene* scene = engine.scenes().activeScene();
    auto& reg = ll::Registry::instance();
    const char* kinds[3] = {"BoxCollider", "CylinderCollider", "CapsuleCollider"};
    for (int i = 0; i < 300; ++i) {
        auto o = std::make_shared<ll::Object>("Prop" + std::to_string(i));
        float x = -70.0f + static_cast<float>(i % 20) * 7.0f;
        float z = 30.0f + static_cast<float>(i / 20) * 3.0f;
        o->transform().position = {x, 0.5f, z};
        o->addComponent(reg.find(kinds[i % 3])->make());
        scene->addRoot(o);
    }
    engine.frame(ll::kHeadlessFrameTime);
}

void BM_PhysicsStepCarAnd300Colliders(benchmark::State& state) {
    auto engine = testGround();
    if (!engine) {
        state.SkipWithError("the test ground does not load");
        return;
    }
    addScenery(*engine);
    drive(*engine);
    state.counters["colliders"] = static_cast<double>(engine->physics().colliderCount());
    for (auto _ : state) {
        engine->forEachLiveComponent([](ll::Component& c) { c.onFixedUpdate(); });
        engine->physics().step(0.02f);
        engine->physics().dispatchEvents();
    }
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
