// The physics of a driving level, headless: the test ground with 300 static
// colliders over the field and the car driving circles among them. Shared
// by ll_bench and the physics-steps program (native and in the browser),
// so both time the same steps.
#pragma once

#include "platform/app/engine.h"
#include "platform/physics/physics.h"
#include "platform/core/reflect.h"
#include "platform/vehicle/controls.h"
#include "players/common/player.h"
#include "registry/AppScripts.h"

#include <filesystem>
#include <memory>
#include <string>

namespace llbench {

inline std::unique_ptr<ll::Engine> testGround() {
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
inline void drive(ll::Engine& engine) {
    auto* controls = engine.scenes().findPath("Canvas/Controller Buttons");
    controls->findChild("Gas")->getComponent<ll::Pedal>()->press();
    controls->findChild("SteeringWheel")->getComponent<ll::SteeringWheel>()->setValue(0.5f);
    for (int i = 0; i < 120; ++i) engine.frame(ll::kHeadlessFrameTime);
}

// Kerbs, posts and bollards: 300 static boxes, cylinders and capsules over
// the field, none in the car's circle.
inline void addScenery(ll::Engine& engine) {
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

// One fixed step: the scripts' fixed updates, the world's step, its events.
inline void physicsStep(ll::Engine& engine) {
    engine.forEachLiveComponent([](ll::Component& c) { c.onFixedUpdate(); });
    engine.physics().step(0.02f);
    engine.physics().dispatchEvents();
}

}  // namespace llbench
