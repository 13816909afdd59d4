// The desktop window's costs next to a bare SDL2 + OpenGL 3.3 program that
// only reads events, clears and swaps, measured in the same run on the same
// display with the same number of llvmpipe threads (LP_NUM_THREADS, 4 unless
// set):
//
//   Frame/home|testdrive|street|ground
//       frames of a screen at 1280×720 off-screen, in blocks alternating
//       with the bare program's frames in the same process, so a busy
//       machine weighs on both alike; then synced frames split into phases
//   ColdStart     fresh processes, the app's and bench_bare's in turn, until
//                 each has drawn its first frame
//   PeakMemory    peak resident memory of a fresh process: the app visits
//                 every screen; the bare program draws 600 frames
//
// After the run a table of the goals follows; the program exits with 1 when
// a ratio is past its goal by more than the run's own noise (--no-goals
// only prints). Child processes are this program run again with --child.
#include "players/desktop/desktop_player.h"
#include "scenarios.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using llbench::FrameSample;
std::string gSelf, gBare;
constexpr int kFrames = 600, kBlock = 50, kSyncedFrames = 120, kStarts = 9;

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double worst(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}
// How far the two halves of a run disagree, relative: the run's own noise.
double halvesSpread(const std::vector<double>& v, double (*stat)(const std::vector<double>&)) {
    if (v.size() < 4) return 0;
    std::vector<double> a(v.begin(), v.begin() + static_cast<long>(v.size() / 2)),
        b(v.begin() + static_cast<long>(v.size() / 2), v.end());
    double x = stat(a), y = stat(b);
    return std::max(x, y) > 0 ? std::fabs(x - y) / std::max(x, y) : 0;
}
double medianOf(const std::vector<double>& v) {
    return median(v);
}

// What the goals are checked against, filled by the benchmarks.
struct Figure {
    double app = 0, bare = 0, noise = 0;
    bool measured = false;
};
std::map<std::string, Figure> gFigures;

template <class F>
std::vector<double> pick(const std::vector<FrameSample>& s, F f) {
    std::vector<double> v;
    v.reserve(s.size());
    for (const auto& x : s) v.push_back(f(x));
    return v;
}

void Frame(benchmark::State& state, const char* scenario) {
    llbench::AppRun run;
    if (!llbench::prepareScenario(run, scenario)) {
        state.SkipWithError("the screen cannot be reached");
        return;
    }
    llbench::Bare bare;
    if (!bare.ok()) {
        state.SkipWithError("no bare window");
        return;
    }
    std::vector<FrameSample> app, ref;
    for (auto _ : state) {
        // Blocks of frames in turn; the context switch stays outside the timing.
        bool appTurn = (app.size() + ref.size()) / kBlock % 2 == 0;
        FrameSample s;
        if (appTurn) {
            if ((app.size() % kBlock) == 0) run.makeCurrent();
            s = run.frame();
            app.push_back(s);
        } else {
            if ((ref.size() % kBlock) == 0) bare.makeCurrent();
            s = bare.frame();
            ref.push_back(s);
        }
        state.SetIterationTime(s.total / 1000);
    }
    std::vector<FrameSample> appSynced, refSynced;
    run.makeCurrent();
    for (int i = 0; i < kSyncedFrames; ++i) appSynced.push_back(run.frame(true));
    bare.makeCurrent();
    for (int i = 0; i < kSyncedFrames; ++i) refSynced.push_back(bare.frame(true));
    run.makeCurrent();

    auto total = [](const FrameSample& x) { return x.total; };
    std::vector<double> a = pick(app, total), b = pick(ref, total);
    auto& c = state.counters;
    c["med_ms"] = median(a);
    c["worst_ms"] = worst(a);
    c["bare_med"] = median(b);
    c["bare_worst"] = worst(b);
    c["x_med"] = median(a) / median(b);
    c["x_worst"] = worst(a) / worst(b);
    // Phases of the synced frames, medians.
    c["events"] = median(pick(appSynced, [](auto& x) { return x.events; }));
    c["engine"] = median(pick(appSynced, [](auto& x) { return x.engine; }));
    c["draw"] = median(pick(appSynced, [](auto& x) { return x.draw; }));
    c["swap"] = median(pick(appSynced, [](auto& x) { return x.present; }));
    c["bare_draw"] = median(pick(refSynced, [](auto& x) { return x.draw; }));
    c["bare_swap"] = median(pick(refSynced, [](auto& x) { return x.present; }));
    // What a frame drew: draw calls, quads by kind, texts laid out and pictures
    // loaded (both 0 once the screen is up).
    const FrameSample& last = app.back();
    c["ui_calls"] = last.uiCalls;
    c["3d_calls"] = last.calls3d;
    c["shapes"] = last.shapes;
    c["pictures"] = last.pictures;
    c["texts"] = last.texts;
    // The graphics quality the frames were drawn at (see platform/app/graphics_quality.h).
    const ll::GraphicsQuality& quality = run.player().engine().graphics();
    c["quality"] = quality.level();
    c["scale3d"] = quality.current().scale;
    double layouts = 0, loads = 0;
    for (const auto& x : app) {
        layouts += x.textLayouts;
        loads += x.pictureLoads;
    }
    c["layouts/f"] = layouts / static_cast<double>(app.size());
    c["loads/f"] = loads / static_cast<double>(app.size());

    std::string name = scenario;
    gFigures[name + " median"] = {
        median(a), median(b), std::max(halvesSpread(a, medianOf), halvesSpread(b, medianOf)), true};
    gFigures[name + " worst"] = {worst(a), worst(b),
                                 std::max(halvesSpread(a, worst), halvesSpread(b, worst)), true};
}

// Runs a child; returns the milliseconds until its first line arrived (the
// child prints it once its first frame is drawn) and the number on that line.
double runChild(const std::vector<std::string>& args, long* printed,
                std::string* output = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t a;
    posix_spawn_file_actions_init(&a);
    posix_spawn_file_actions_adddup2(&a, fds[1], 1);
    posix_spawn_file_actions_addclose(&a, fds[0]);
    std::vector<char*> argv;
    for (const auto& s : args) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    auto t0 = Clock::now();
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &a, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&a);
    close(fds[1]);
    std::string out;
    double firstLine = -1;
    char buf[256];
    ssize_t n;
    while (rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0) {
        out.append(buf, static_cast<std::size_t>(n));
        if (firstLine < 0 && out.find('\n') != std::string::npos)
            firstLine = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    close(fds[0]);
    int status = 0;
    if (rc == 0) waitpid(pid, &status, 0);
    if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || firstLine < 0) return -1;
    *printed = std::atol(out.c_str());
    if (output) *output = out;
    return firstLine;
}

// The app's start, as a child: one line with its peak memory once the first
// frame is drawn, then one with the start's phases.
int childCold() {
    auto t0 = Clock::now();
    llbench::AppRun run;
    if (!run.ok()) return 1;
    glFinish();
    double total = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::printf("%ld\n", llbench::peakKb());
    std::fflush(stdout);
    const ll::StartPhases& p = run.player().startPhases();
    std::printf("%f %f %f %f %f %f\n", p.window * 1000, p.renderer * 1000, p.engine * 1000,
                p.firstFrame * 1000, total, p.engineThread * 1000);
    return 0;
}

// Resident memory of this process now, kB, by the kinds smaps_rollup
// counts, and the heap malloc holds: a line to stderr per screen with
// LL_BENCH_PHASES set, to see where the peak comes from.
void printResident(const std::string& screen, double slowestMs) {
    std::FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
    long rss = 0, anon = 0, file = 0;
    char line[256];
    while (f && std::fgets(line, sizeof line, f)) {
        std::sscanf(line, "Rss: %ld", &rss);
        std::sscanf(line, "Anonymous: %ld", &anon);
    }
    if (f) std::fclose(f);
    file = rss - anon;
    struct mallinfo2 mi = mallinfo2();
    std::fprintf(stderr,
                 "%-22s rss %7ld  anon %7ld  file %7ld  peak %7ld  heap %7zu  free %7zu kB  "
                 "slowest frame %6.1f ms\n",
                 screen.c_str(), rss, anon, file, llbench::peakKb(), mi.uordblks / 1024,
                 mi.fordblks / 1024, slowestMs);
}

int childRss() {
    llbench::AppRun run;
    if (!run.ok()) return 1;
    if (std::getenv("LL_BENCH_PHASES"))
        run.visitEveryScreen(printResident);
    else
        run.visitEveryScreen();
    glFinish();
    std::printf("%ld\n", llbench::peakKb());
    return 0;
}

void ColdStart(benchmark::State& state) {
    std::vector<double> app, bare;
    // window, renderer, the wait for the engine, first frame, in-process total,
    // the engine on its own thread
    std::vector<double> phases[6];
    for (auto _ : state) {
        long kb = 0;
        std::string out;
        double a = runChild({gSelf, "--child", "cold"}, &kb, &out);
        if (auto nl = out.find('\n'); a >= 0 && nl != std::string::npos) {
            double v[6] = {};
            if (std::sscanf(out.c_str() + nl + 1, "%lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2],
                            &v[3], &v[4], &v[5]) == 6)
                for (int i = 0; i < 6; ++i) phases[i].push_back(v[i]);
        }
        double b = runChild({gBare, "cold"}, &kb);
        if (a < 0 || b < 0) {
            state.SkipWithError("a child run failed");
            return;
        }
        app.push_back(a);
        bare.push_back(b);
        state.SetIterationTime((a + b) / 1000);
    }
    state.counters["app_ms"] = median(app);
    state.counters["bare_ms"] = median(bare);
    state.counters["x"] = median(app) / median(bare);
    const char* names[6] = {"window",      "renderer",   "engine",
                            "first_frame", "in_process", "engine_thread"};
    for (int i = 0; i < 6; ++i) state.counters[names[i]] = median(phases[i]);
    gFigures["cold start"] = {median(app), median(bare),
                              std::max(halvesSpread(app, medianOf), halvesSpread(bare, medianOf)),
                              true};
}

void PeakMemory(benchmark::State& state) {
    long app = 0, bare = 0;
    for (auto _ : state) {
        double a = runChild({gSelf, "--child", "rss"}, &app);
        double b = runChild({gBare, "rss"}, &bare);
        if (a < 0 || b < 0) {
            state.SkipWithError("a child run failed");
            return;
        }
        state.SetIterationTime((a + b) / 1000);
    }
    state.counters["app_MB"] = static_cast<double>(app) / 1024.0;
    state.counters["bare_MB"] = static_cast<double>(bare) / 1024.0;
    state.counters["x"] = static_cast<double>(app) / static_cast<double>(bare);
    // Resident memory barely moves from run to run.
    gFigures["peak memory"] = {static_cast<double>(app) / 1024.0,
                               static_cast<double>(bare) / 1024.0, 0.03, true};
}

// Prints the goals and answers whether every measured one holds within the noise.
bool checkGoals() {
    struct Goal {
        const char* figure;
        double limit;
        bool absolute;  // a limit in ms on the app's figure, not a ratio
    };
    const Goal goals[] = {{"home median", 2.0, false},
                          {"home worst", 2.0, false},
                          {"cold start", 1.3, false},
                          {"peak memory", 1.5, false},
                          {"testdrive median", 16.7, true}};
    bool ok = true;
    std::printf("\n%-18s %10s %10s %8s %8s %7s  %s\n", "goal", "app", "bare", "value", "limit",
                "noise", "verdict");
    for (const Goal& g : goals) {
        auto it = gFigures.find(g.figure);
        if (it == gFigures.end() || !it->second.measured) continue;
        const Figure& f = it->second;
        double value = g.absolute ? f.app : f.app / f.bare;
        double noise = std::max(f.noise, 0.05);
        const char* verdict = "met";
        if (value > g.limit * (1 + noise)) {
            verdict = "MISSED";
            ok = false;
        } else if (value > g.limit) {
            verdict = "met within the noise";
        }
        std::printf("%-18s %10.2f %10.2f %7.2f%s %7.2f%s %6.0f%%  %s\n", g.figure, f.app, f.bare,
                    value, g.absolute ? "ms" : "× ", g.limit, g.absolute ? "ms" : "× ", noise * 100,
                    verdict);
    }
    if (!ok)
        std::fprintf(stderr,
                     "\nbench_desktop: GOAL MISSED: a figure above is past its goal by more than "
                     "the run's noise\n");
    return ok;
}

}  // namespace

BENCHMARK_CAPTURE(Frame, home, "home")
    ->Iterations(2 * kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, testdrive, "testdrive")
    ->Iterations(2 * kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, street, "street")
    ->Iterations(2 * kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, ground, "ground")
    ->Iterations(2 * kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ColdStart)->Iterations(kStarts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PeakMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Both programs, and every child, on the same number of renderer threads.
    setenv("LP_NUM_THREADS", "4", 0);
    gSelf = std::filesystem::canonical("/proc/self/exe").string();
    gBare = (std::filesystem::path(gSelf).parent_path() / "bench_bare").string();
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return std::strcmp(argv[2], "cold") == 0 ? childCold() : childRss();
    bool goals = true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--no-goals") == 0) {
            goals = false;
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
    benchmark::Initialize(&argc, argv);
    std::printf("LP_NUM_THREADS=%s\n", std::getenv("LP_NUM_THREADS"));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bool ok = checkGoals();
    return goals && !ok ? 1 : 0;
}
