// The desktop window's costs next to a bare SDL2 + OpenGL 3.3 program that
// only clears and swaps, measured in the same run on the same display:
//
//   HomeFrame / BareFrame   one frame at 1280×720 off-screen (600 frames;
//                           median and worst in the counters)
//   SceneFrame/street       the same for a dressed 3D scene (assets/scenes/
//                           Town3D.json: ~230 objects, shadow map, road pieces)
//   SceneFrame/ground       the test ground with the car driving in circles under
//                           the chase camera, the driving controls drawn over it
//   SceneFrame/testdrive    the driving level ("GameScene") on the test drive in
//                           town, its autopilot at the wheel, the level's display
//                           over it; SceneFrame/htrack the same on the H-track
//   ColdStart/app|bare      a fresh process until its first frame is drawn
//   PeakMemory/app|bare     peak resident memory of a fresh process (the app
//                           visits every home panel and draws 600 frames)
//
// Child processes are this program run again with --child MODE.
#include "platform/audio/sdl_audio.h"
#include "platform/core/log.h"
#include "platform/render/gl/pass3d.h"
#include "platform/render/gl/ui_renderer.h"
#include "players/desktop/desktop_player.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
std::string gSelf;
constexpr int kFrames = 600;

// CPU time of the whole process (the software renderer's threads included).
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long peakKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// A bare program: a hidden window, a GL 3.3 core context, clear and swap.
struct Bare {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool open() {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window = SDL_CreateWindow("bare", 0, 0, 1280, 720, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return false;
        context = SDL_GL_CreateContext(window);
        SDL_GL_SetSwapInterval(0);
        return context != nullptr;
    }
    void frame() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        glClearColor(0.08f, 0.13f, 0.24f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
    }
    ~Bare() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

std::unique_ptr<ll::DesktopPlayer> makeApp(const std::string& dataDir) {
    ll::log().setEcho(false, ll::LogLevel::Error);
    ll::EngineOptions eo;
    eo.dataDir = dataDir;
    eo.prefsFile = ":memory:";
    eo.audio = std::make_unique<ll::SdlAudio>(LL_DEFAULT_ASSET_DIR);
    ll::DesktopOptions o;
    o.window.offscreen = true;
    std::string error;
    auto p = ll::DesktopPlayer::create(o, std::move(eo), &error);
    if (!p) std::fprintf(stderr, "bench_desktop: %s\n", error.c_str());
    return p;
}

std::string tempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "ll-bench-XXXXXX").string();
    return mkdtemp(t.data()) ? t : std::string("/tmp");
}

void toHome(ll::DesktopPlayer& p) {
    p.setDrawing(false);
    for (int i = 0; i < 5 * 60 + 2; ++i) p.frame(1.0 / 60);
    p.setDrawing(true);
    p.frame(1.0 / 60);
}

int child(const std::string& mode) {
    std::string dir = tempDir();
    if (mode == "bare-cold" || mode == "bare-rss") {
        Bare b;
        if (!b.open()) return 1;
        for (int i = 0; i < (mode == "bare-cold" ? 1 : kFrames); ++i) b.frame();
        glFinish();
        std::printf("%ld\n", peakKb());
        return 0;
    }
    auto app = makeApp(dir);  // draws its first frame before it returns
    if (!app) return 1;
    glFinish();
    if (mode == "app-rss") {
        ll::Driver driver(app->engine());
        app->attach(driver);
        toHome(*app);
        for (const char* path : {"StartBtn", "CategaryPracticBtn", "LevelSelectionBack",
                                 "CategarySignsBtn", "mandatorySignsBtn", "mandatorySignsBack",
                                 "cautonarySignsBtn", "cautonarySignsBack", "informatorySignsBtn"})
            driver.handle({{"cmd", "click"}, {"path", path}});
        for (int i = 0; i < kFrames; ++i) app->frame(1.0 / 60);
        glFinish();
    }
    std::printf("%ld\n", peakKb());
    app.reset();
    std::filesystem::remove_all(dir);
    return 0;
}

// Runs this program as a child; returns its wall time and what it printed.
double runChild(const std::string& mode, long* printed) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t a;
    posix_spawn_file_actions_init(&a);
    posix_spawn_file_actions_adddup2(&a, fds[1], 1);
    posix_spawn_file_actions_addclose(&a, fds[0]);
    const char* argv[] = {gSelf.c_str(), "--child", mode.c_str(), nullptr};
    auto t0 = Clock::now();
    pid_t pid = 0;
    int rc = posix_spawn(&pid, gSelf.c_str(), &a, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&a);
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while (rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    if (rc == 0) waitpid(pid, &status, 0);
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    *printed = out.empty() ? -1 : std::stol(out);
    return s;
}

void setFrameCounters(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["best_ms"] = ms.front();
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["worst_ms"] = ms.back();
}

void HomeFrame(benchmark::State& state) {
    std::string dir = tempDir();
    auto app = makeApp(dir);
    if (!app) {
        state.SkipWithError("no window");
        return;
    }
    toHome(*app);
    std::vector<double> ms;
    for (auto _ : state) {
        auto t0 = Clock::now();
        app->frame(1.0 / 60);
        glFinish();
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        ms.push_back(s * 1000);
    }
    setFrameCounters(state, ms);
    app.reset();
    std::filesystem::remove_all(dir);
}

void SceneFrame(benchmark::State& state, const char* scene) {
    std::string dir = tempDir();
    auto app = makeApp(dir);
    if (!app) {
        state.SkipWithError("no window");
        return;
    }
    ll::Driver driver(app->engine());
    app->attach(driver);
    // "GameScene:N": the driving level on track N, driven by its autopilot.
    std::string name = scene;
    int track = -1;
    if (auto colon = name.find(':'); colon != std::string::npos) {
        track = std::stoi(name.substr(colon + 1));
        name.resize(colon);
        driver.handle({{"cmd", "setPref"}, {"key", "SelectedTrack"}, {"value", track}});
        driver.handle({{"cmd", "setPref"}, {"key", "LevelCompleted"}, {"value", 9}});
    }
    app->engine().scenes().load(name);
    for (int i = 0; i < 3; ++i) app->frame(1.0 / 60);
    if (name == "TestGround") {
        driver.handle({{"cmd", "press"}, {"path", "Gas"}});
        driver.handle({{"cmd", "setValue"}, {"path", "SteeringWheel"}, {"value", 0.7}});
    }
    if (track >= 0) {
        if (track != 7) driver.handle({{"cmd", "click"}, {"path", "close"}});
        ll::Json r = driver.handle({{"cmd", "call"}, {"script", "Autopilot"}, {"op", "Drive"}});
        if (!r.value("ok", false)) {
            state.SkipWithError("the autopilot does not drive the level");
            return;
        }
    }
    std::vector<double> ms;
    double cpu0 = cpuSeconds();
    for (auto _ : state) {
        auto t0 = Clock::now();
        app->frame(1.0 / 60);
        glFinish();
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        ms.push_back(s * 1000);
    }
    setFrameCounters(state, ms);
    state.counters["cpu_ms"] = (cpuSeconds() - cpu0) * 1000 / static_cast<double>(ms.size());
    state.counters["draw_calls"] = app->renderer().pass3d().drawCalls();
    app.reset();
    std::filesystem::remove_all(dir);
}

void BareFrame(benchmark::State& state) {
    Bare b;
    if (!b.open()) {
        state.SkipWithError("no window");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        auto t0 = Clock::now();
        b.frame();
        glFinish();
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        ms.push_back(s * 1000);
    }
    setFrameCounters(state, ms);
}

void ColdStart(benchmark::State& state, const char* mode) {
    std::vector<double> ms;
    long kb = 0;
    for (auto _ : state) {
        double s = runChild(mode, &kb);
        if (s < 0) {
            state.SkipWithError("the child run failed");
            return;
        }
        state.SetIterationTime(s);
        ms.push_back(s * 1000);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
}

void PeakMemory(benchmark::State& state, const char* mode) {
    long kb = 0;
    for (auto _ : state) {
        double s = runChild(mode, &kb);
        if (s < 0) {
            state.SkipWithError("the child run failed");
            return;
        }
        state.SetIterationTime(s);
    }
    state.counters["peak_MB"] = static_cast<double>(kb) / 1024.0;
}

}  // namespace

BENCHMARK(HomeFrame)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SceneFrame, street, "Town3D")
    ->Iterations(kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SceneFrame, ground, "TestGround")
    ->Iterations(kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SceneFrame, testdrive, "GameScene:7")
    ->Iterations(kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SceneFrame, htrack, "GameScene:3")
    ->Iterations(kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BareFrame)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColdStart, app, "app-cold")
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColdStart, bare, "bare-cold")
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeakMemory, app, "app-rss")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeakMemory, bare, "bare-rss")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    gSelf = std::filesystem::canonical("/proc/self/exe").string();
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return child(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
