#include "scenarios.h"

#include "platform/core/log.h"
#include "platform/render/gl/pass3d.h"
#include "platform/render/gl/shader.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace llbench {

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string tempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "ll-bench-XXXXXX").string();
    return mkdtemp(t.data()) ? t : std::string("/tmp");
}

}  // namespace

AppRun::AppRun() : dir_(tempDir()) {
    ll::log().setEcho(false, ll::LogLevel::Error);
    ll::EngineOptions eo;
    eo.dataDir = dir_;
    eo.prefsFile = ":memory:";
    // A shown window as a user has it (no frames kept for screenshots), its
    // swaps not held to the display's refresh, its sound device opened as the
    // app opens it, its programs kept in the user's folder as the app keeps
    // them (written by the first run that compiles them).
    ll::DesktopOptions o;
    o.window.vsync = false;
    o.systemServices = true;
    o.programStore = ll::defaultProgramFolder();
    std::string error;
    app_ = ll::DesktopPlayer::create(o, std::move(eo), &error);  // draws its first frame
    if (!app_) {
        std::fprintf(stderr, "bench_desktop: %s\n", error.c_str());
        return;
    }
    driver_ = std::make_unique<ll::Driver>(app_->engine());
    driver_->runFrame = [this](double dt) { app_->frame(dt); };
}

AppRun::~AppRun() {
    if (app_) makeCurrent();
    driver_.reset();
    app_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void AppRun::makeCurrent() {
    SDL_RaiseWindow(app_->window().sdl());
    app_->window().makeCurrent();
}

void AppRun::skip(int frames) {
    app_->setDrawing(false);
    for (int i = 0; i < frames; ++i) app_->frame(1.0 / 60);
    app_->setDrawing(true);
}

void AppRun::toHome() {
    skip(5 * 60 + 2);
    app_->frame(1.0 / 60);
}

bool AppRun::toTestDrive() {
    // Every level done: the category panel's test drive is open.
    driver_->handle({{"cmd", "setPref"}, {"key", "LevelCompleted"}, {"value", 9}});
    toHome();
    driver_->handle({{"cmd", "click"}, {"path", "StartBtn"}});
    driver_->handle({{"cmd", "click"}, {"path", "CategarySelectionPanel/panel"}});
    skip(2);
    ll::Scene* scene = app_->engine().scenes().activeScene();
    if (!scene || scene->name() != "GameScene") return false;
    ll::Json drive = driver_->handle({{"cmd", "call"}, {"script", "Autopilot"}, {"op", "Drive"}});
    skip(60);  // under way
    app_->frame(1.0 / 60);
    return drive.value("ok", false);
}

void AppRun::toScene(const std::string& scene) {
    app_->engine().scenes().load(scene);
    skip(3);
    app_->frame(1.0 / 60);
}

void AppRun::visitEveryScreen(const std::function<void(const std::string&, double)>& after) {
    double slowest = 0;
    auto draw = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            auto t0 = Clock::now();
            app_->frame(1.0 / 60);
            if (after) glFinish();
            slowest = std::max(slowest, ms(t0));
        }
    };
    auto seen = [&](const std::string& name) {
        if (after) after(name, slowest);
        slowest = 0;
    };
    seen("window");
    toHome();
    seen("home");
    for (const char* path :
         {"Settings", "SettingsBack", "StartBtn", "CategaryPracticBtn", "LevelSelectionBack",
          "CategarySignsBtn", "mandatorySignsBtn", "mandatorySignsBack", "cautonarySignsBtn",
          "cautonarySignsBack", "informatorySignsBtn", "informatorySignsBack", "categarySignBack",
          "CategarySelectionBack"}) {
        driver_->handle({{"cmd", "click"}, {"path", path}});
        draw(10);
        seen(path);
    }
    for (const char* scene :
         {"DriveTest", "ExamScene", "StudyScene", "ProgressScene", "RtoSearch", "GameScene",
          "LevelCompleted", "LevelFailed", "ExitScene", "HomeScene"}) {
        app_->engine().scenes().load(scene);
        draw(30);
        seen(scene);
        if (std::string(scene) == "GameScene") {
            // The level under way: its intro closed, the car driven for a few seconds.
            driver_->handle({{"cmd", "click"}, {"path", "close"}});
            driver_->handle({{"cmd", "call"}, {"script", "Autopilot"}, {"op", "Drive"}});
            draw(240);
            seen("GameScene, driving");
        }
    }
}

FrameSample AppRun::frame(bool synced) {
    app_->setSyncedPhases(synced);
    auto t0 = Clock::now();
    app_->frame(1.0 / 60);
    glFinish();
    FrameSample s;
    s.total = ms(t0);
    const ll::FramePhases& p = app_->lastPhases();
    s.events = p.events * 1000;
    s.engine = p.engine * 1000;
    s.draw = p.draw * 1000;
    s.present = p.present * 1000;
    const ll::UiDrawStats& ui = app_->renderer().stats();
    s.uiCalls = ui.drawCalls;
    s.shapes = ui.shapes;
    s.pictures = ui.pictures;
    s.texts = ui.texts;
    s.textLayouts = ui.textLayouts;
    s.pictureLoads = ui.pictureLoads;
    s.calls3d = app_->renderer().pass3d().drawCalls();
    app_->setSyncedPhases(false);
    return s;
}

void AppRun::settle(double seconds) {
    for (auto t0 = Clock::now(); ms(t0) < seconds * 1000;) frame();
}

bool prepareScenario(AppRun& run, const std::string& name) {
    if (!run.ok()) return false;
    if (const char* q = std::getenv("LL_BENCH_QUALITY")) {
        ll::Json answer = run.driver().handle({{"cmd", "graphics"}, {"set", q}});
        if (!answer.value("ok", false)) {
            std::fprintf(stderr, "bench_desktop: LL_BENCH_QUALITY: %s\n",
                         answer.value("error", "").c_str());
            return false;
        }
    }
    bool reached = false;
    if (name == "home") {
        run.toHome();
        return true;
    }
    if (name == "testdrive") reached = run.toTestDrive();
    if (name == "street") {
        run.toScene("Town3D");
        reached = true;
    }
    if (name == "ground") {
        run.toScene("TestGround");
        run.driver().handle({{"cmd", "press"}, {"path", "Gas"}});
        run.driver().handle({{"cmd", "setValue"}, {"path", "SteeringWheel"}, {"value", 0.7}});
        reached = true;
    }
    if (reached) run.settle(3.0);
    return reached;
}

}  // namespace llbench
