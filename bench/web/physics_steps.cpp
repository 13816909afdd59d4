// physics-steps: times the physics steps of a driving level (the car among
// 300 static colliders, bench/physics_scene.h) and prints one JSON line,
// {"microsecondsPerStep":M,"rounds":[...]}, M the median of the rounds. The
// same program runs natively (build/release/bench/physics_steps) and in the
// browser (build/web/bench/physics-steps.js); bench/web/bench_web.mjs runs
// both in one run and compares them.
#include "../physics_scene.h"

#include "platform/core/log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main() {
    ll::log().setEcho(false, ll::LogLevel::Error);
    auto engine = llbench::testGround();
    if (!engine) {
        std::fprintf(stderr, "physics-steps: the test ground does not load\n");
        for (const auto& l : ll::log().linesSince(0)) std::fprintf(stderr, "  %s\n", l.text.c_str());
        return 1;
    }
    llbench::addScenery(*engine);
    llbench::drive(*engine);
    // Two rounds first, untimed: a level runs its steps for minutes, and the
    // browser compiles a hot function again, optimised, after its first calls.
    constexpr int kSteps = 1000, kRounds = 9, kWarmRounds = 2;
    for (int i = 0; i < kWarmRounds * kSteps; ++i) llbench::physicsStep(*engine);
    std::vector<double> rounds;
    for (int r = 0; r < kRounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kSteps; ++i) llbench::physicsStep(*engine);
        std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - t0;
        rounds.push_back(took.count() / kSteps);
    }
    std::vector<double> sorted = rounds;
    std::sort(sorted.begin(), sorted.end());
    std::string list;
    for (double r : rounds) list += (list.empty() ? "" : ",") + std::to_string(r);
    std::printf("{\"microsecondsPerStep\":%.3f,\"colliders\":%zu,\"rounds\":[%s]}\n",
                sorted[sorted.size() / 2], engine->physics().colliderCount(), list.c_str());
    return 0;
}
