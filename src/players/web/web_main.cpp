// The web player: the windowed player on a WebGL2 canvas, its frames driven
// by the browser's animation frames.
//
// The page (site/index.html, site/player.js) mounts the data folder on
// IndexedDB, reads it back and fetches the optional settings file before
// main() runs; main() makes the player and hands the loop to the browser.
// Every frame ends by saving the data folder to IndexedDB when something in
// it changed during the frame (a preference, DATA.json, vehdata.json), so a
// reload or a closed tab loses nothing that was saved.
//
// With "drive" in the page's address the automation driver runs the frames
// instead: the page's llDrive(line) takes one command line and answers its
// answer line, exactly as `learner-lane --drive` does on stdin and stdout.
// With "live" as well, the browser's animation frames run too (a benchmark
// brings the app to a screen with the driver, then lets it run in real time).
//
// The page's side of a phone (site/phone.js): the back button comes in as the
// back key (ll_back), and the page is told when a 3D scene starts and stops
// showing (fullscreen, the screen kept awake) and when the app quits (the
// page leaves the app, as the exit screen's "Yes" asks).
#include "platform/app/app.h"
#include "platform/audio/sdl_audio.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/input/vibration_browser.h"
#include "platform/render/gl/pass3d.h"
#include "platform/render/gl/text_layout.h"
#include "players/common/driver.h"
#include "players/common/player.h"
#include "players/desktop/desktop_player.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct WebRun {
    std::unique_ptr<ll::DesktopPlayer> player;
    std::unique_ptr<ll::Driver> driver;
    bool live = false;  // animation frames run while the driver is attached
    bool quitSaid = false;
    double last = 0;
    int ownFrames = 0;  // a driven page's frames still to run on the browser's animation frames
};

WebRun& run() {
    static WebRun r;
    return r;
}

// Written by the page: whether the data folder changed since the last save,
// and the save itself (FS.syncfs to IndexedDB, one at a time).
EM_JS(void, ll_save_data_if_changed, (), {
    if (Module.llSaveData) Module.llSaveData();
});

// The browser's language ("hi-IN"), which stands for the system's locale:
// it picks the app's language until the user chooses one.
EM_JS(char*, ll_browser_language, (), {
    return stringToNewUTF8(navigator.language || "");
});

EM_JS(int, ll_page_flag, (const char* name), {
    return Module.llFlags && Module.llFlags[UTF8ToString(name)] ? 1 : 0;
});

// The first frame is drawn: the page hides its progress and is told how
// long each part of the start took (seconds), for the benchmarks.
EM_JS(void, ll_page_ready, (double prepare, double window, double engine, double renderer,
                            double firstFrame), {
    Module.llStartPhases = { prepare: prepare, window: window, engine: engine, renderer: renderer,
                             firstFrame: firstFrame };
    if (Module.llReady) Module.llReady();
});

// A frame of the app's own ran (driven pages run some for the benchmarks):
// when it began and how long its work on the main thread took, and of it
// the engine's and the drawing's, in ms.
EM_JS(void, ll_frame_ran, (double began, double worked, double engine, double draw), {
    Module.llLastPhases = { engine: engine, draw: draw };
    if (Module.llFrameSync) {
        // The GPU's work on the frame done: reading a pixel waits for it.
        const px = new Uint8Array(4);
        GLctx.readPixels(0, 0, 1, 1, GLctx.RGBA, GLctx.UNSIGNED_BYTE, px);
        worked = performance.now() - began;
    }
    if (Module.llFrameRan) Module.llFrameRan(began, worked);
});

EM_JS(void, ll_page_scene_shown, (int shown), {
    if (Module.llSceneShown) Module.llSceneShown(!!shown);
});

EM_JS(void, ll_page_quit, (), {
    if (Module.llQuit) Module.llQuit();
});

// The canvas's drawing buffer at the page's size times the device's pixel
// ratio, or the graphics quality's smaller one (a phone's 2.625 costs a
// software renderer seven pixels a CSS pixel). SDL sizes it anew when the
// page's size changes; this puts it back before each frame.
void applyPixelRatio() {
    WebRun& r = run();
    double cssW = 0, cssH = 0;
    if (emscripten_get_element_css_size("#canvas", &cssW, &cssH) != EMSCRIPTEN_RESULT_SUCCESS ||
        cssW <= 0 || cssH <= 0)
        return;
    double ratio = emscripten_get_device_pixel_ratio();
    const float cap = r.player->engine().graphics().current().maxPixelRatio;
    if (cap > 0 && ratio > cap) ratio = cap;
    const int w = static_cast<int>(cssW * ratio + 0.5), h = static_cast<int>(cssH * ratio + 0.5);
    int nowW = 0, nowH = 0;
    emscripten_get_canvas_element_size("#canvas", &nowW, &nowH);
    if (nowW != w || nowH != h) emscripten_set_canvas_element_size("#canvas", w, h);
}

void frame() {
    WebRun& r = run();
    double now = emscripten_get_now() / 1000.0;
    // A driven page runs no frames of its own but those it is asked for
    // (or, live, all); their time starts from the first of them.
    if (r.driver && !r.live && r.ownFrames == 0) {
        r.last = 0;
        ll_save_data_if_changed();
        return;
    }
    double dt = r.last > 0 ? now - r.last : ll::kHeadlessFrameTime;
    r.last = now;
    applyPixelRatio();
    r.player->frame(dt);
    if (r.driver && r.ownFrames > 0) {
        // Back to frames kept for the driver's screenshots after the last.
        if (--r.ownFrames == 0) r.player->window().keepFrames(true);
        const ll::FramePhases& p = r.player->lastPhases();
        ll_frame_ran(now * 1000, emscripten_get_now() - now * 1000, p.engine * 1000, p.draw * 1000);
    }
    if (!r.quitSaid && r.player->engine().app().quitRequested()) {
        r.quitSaid = true;
        ll_page_quit();
    }
    ll_save_data_if_changed();
}

}  // namespace

extern "C" {

// One command line of the automation driver in, its answer line out (the
// text lives until the next call).
EMSCRIPTEN_KEEPALIVE const char* ll_drive(const char* line) {
    static std::string answer;
    WebRun& r = run();
    if (!r.driver) {
        answer = R"j({"ok":false,"error":"the page was not opened for the driver (add ?drive)"})j";
        return answer.c_str();
    }
    answer = r.driver->answerLine(line ? line : "");
    if (!r.quitSaid && r.player->engine().app().quitRequested()) {
        r.quitSaid = true;
        ll_page_quit();
    }
    ll_save_data_if_changed();
    return answer.c_str();
}

// A driven page runs this many frames of its own, one on each of the
// browser's animation frames, as an undriven page does (the benchmarks time
// them; they are not kept for screenshots); each ends with ll_frame_ran.
EMSCRIPTEN_KEEPALIVE void ll_run_frames(int frames) {
    WebRun& r = run();
    if (!r.driver || frames <= 0) return;
    r.ownFrames = frames;
    // Drawn straight to the canvas, as an undriven page's are.
    r.player->window().keepFrames(false);
}

// A text of the app's string tables in the language the app shows (the
// page's own notices: an update ready, the app closed).
EMSCRIPTEN_KEEPALIVE const char* ll_text(const char* key) {
    static std::string text;
    WebRun& r = run();
    text = r.player && key ? r.player->engine().strings().text(key) : std::string();
    return text.c_str();
}

// The phone's back button: the back key goes down in the next frame and up
// in the one after.
EMSCRIPTEN_KEEPALIVE void ll_back() {
    WebRun& r = run();
    if (!r.player) return;
    r.player->engine().input().queueKey("Escape", true);
    r.player->engine().input().queueKey("Escape", false);
}

// The edges of the page a phone's notch, rounded corners and system bars
// cover (CSS pixels, the page's env(safe-area-inset-*)): the layout keeps
// the app's controls clear of them.
EMSCRIPTEN_KEEPALIVE void ll_safe_area(double left, double top, double right, double bottom) {
    WebRun& r = run();
    if (!r.player) return;
    r.player->setSafeArea(static_cast<float>(left), static_cast<float>(top),
                          static_cast<float>(right), static_cast<float>(bottom));
}

// The page has written the fonts of the other Indian scripts into the file
// system: texts drawn in the fallback font until now are drawn again.
EMSCRIPTEN_KEEPALIVE void ll_fonts_arrived() {
    ll::fontsArrived();
}

// A save of the data folder to IndexedDB failed after storage was granted
// (the quota reached, the disk full): reported as a failed write is on the
// desktop, one log line and the app's own notice over the screen.
EMSCRIPTEN_KEEPALIVE void ll_save_failed(const char* why) {
    ll::reportSaveFailure("the data folder to the browser's storage", why ? why : "");
}

}  // extern "C"

int main() {
    const double started = emscripten_get_now();
    bool drive = ll_page_flag("drive") != 0;
    ll::log().setEcho(true, drive ? ll::LogLevel::Error : ll::LogLevel::Info);
    ll::PlayerOptions options;
    options.dataDir = "/data";
    options.settingsFile = ll_page_flag("settings") ? "/settings.json" : "";
    options.drive = drive;
    // The other Indian scripts' fonts come after the first frame.
    ll::fontsComing();
    auto setup = ll::preparePlayer(options, nullptr);
    if (char* language = ll_browser_language()) {
        setup.engine.locale = language;
        std::free(language);
    }
    setup.engine.audio = std::make_unique<ll::SdlAudio>(setup.engine.assetDir, false);
    setup.engine.opener = std::make_unique<ll::SystemUrlOpener>();
    ll::DesktopOptions desktop;
    desktop.window.title = "Learner Lane";
    // The canvas fills the page; SDL sizes its drawing buffer to the page's
    // size times the device's pixel ratio.
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    desktop.window.width = cssW > 0 ? static_cast<int>(cssW) : 1280;
    desktop.window.height = cssH > 0 ? static_cast<int>(cssH) : 720;
    std::string error;
    const double prepared = (emscripten_get_now() - started) / 1000.0;
    WebRun& r = run();
    r.player = ll::DesktopPlayer::create(desktop, std::move(setup.engine), &error);
    if (!r.player) {
        ll::logError("The app cannot start in this browser: " + error);
        return 1;
    }
    ll::setVibrationBackend(ll::makeBrowserVibration());
    // The main thread is the page's: a level's first picture is made in steps.
    r.player->renderer().pass3d().setStepped(true);
    // The browser's GPU work is done after a frame returns: only the time
    // between animation frames says what a frame costs.
    r.player->measureIntervals(true);
    r.player->sceneShown = [](bool shown) { ll_page_scene_shown(shown ? 1 : 0); };
    r.live = drive && ll_page_flag("live") != 0;
    if (drive) {
        r.driver = std::make_unique<ll::Driver>(r.player->engine());
        r.player->attach(*r.driver);
        r.driver->runFrame = [](double dt) {
            applyPixelRatio();
            run().player->frame(dt);
        };
    }
    const ll::StartPhases& p = r.player->startPhases();
    ll_page_ready(prepared, p.window, p.engine, p.renderer, p.firstFrame);
    // The spoken messages of the app's language follow the first frame.
    ll::wantVoiceClips(r.player->engine().strings().language());
    emscripten_set_main_loop(frame, 0, 1);
    return 0;
}
