#include "players/desktop/desktop_player.h"

#include "platform/audio/sdl_audio.h"
#include "platform/core/asset_dirs.h"
#include "platform/core/log.h"
#include "platform/input/sdl_vibration.h"
#include "platform/render/gl/pass3d.h"
#include "platform/render/gl/shader.h"
#include "platform/render/gl/text.h"
#include "platform/render/gl/textures.h"
#include "platform/ui/widgets.h"
#include "players/headless/headless.h"

#include <SDL.h>
#include <SDL_image.h>
#include "platform/render/gl/gl_api.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <future>
#include <iostream>
#include <utility>
#include <vector>

namespace ll {

namespace {
// A stall (a dragged window, a slow disk) must not turn into a leap of game time.
constexpr double kMaxFrameTime = 0.1;

double secondsSince(Uint64 start) {
    return static_cast<double>(SDL_GetPerformanceCounter() - start) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

struct FreeSurface {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

struct EngineStart {
    std::unique_ptr<Engine> engine;                  // empty when the first scene cannot be loaded
    std::unique_ptr<SDL_Surface, FreeSurface> icon;  // the window's, decoded
    // The first scene's pictures decoded and texts drawn, for the first frame
    // to upload.
    std::vector<std::pair<std::string, DecodedPicture>> pictures;
    std::vector<PreparedText> texts;
    ProgramFiles programs;  // the renderer's programs kept from an earlier run
    double seconds = 0;
};

// What the first frame draws of an object, made ahead without the GPU:
// pictures decoded, texts laid out and drawn at the size the renderer will
// ask for in a window of the size asked for. A guess that misses (another
// size, a text changed) only leaves that one to the frame.
struct FirstFrameWork {
    SpriteCache& files;
    TextShaper& shaper;
    Letterbox box;
    EngineStart& out;

    void operator()(Object& o) {
        if (!o.activeInHierarchy()) return;
        for (auto& c : o.components()) {
            if (!c->enabled()) continue;
            if (auto* image = dynamic_cast<Image*>(c.get()))
                picture(image->sprite.name);
            else if (auto* text = dynamic_cast<Text*>(c.get()))
                this->text(o, *text);
        }
    }
    void picture(const std::string& name) {
        if (UiRenderer::drawnAsShape(name)) return;
        for (const auto& [have, decoded] : out.pictures)
            if (have == name) return;
        // A picture that cannot be read is left for the frame to report.
        std::string file = files.pictureFile(name);
        if (DecodedPicture d = file.empty() ? DecodedPicture{} : decodePictureFile(file, nullptr))
            out.pictures.emplace_back(name, std::move(d));
    }
    void text(const Object& o, const Text& t) {
        float scale = layoutScale(o).y;
        if (t.text.empty() || scale < 0.01f) return;
        Rect r = layoutRect(o);
        Rect px{0, 0, r.w * box.scale, r.h * box.scale};  // only its size matters
        auto ask =
            UiRenderer::textRequest(px, t.fontSize, t.bold, t.alignment, t.color, box.scale, scale);
        out.texts.push_back(TextCache::prepare(shaper, t.text, ask.style, ask.maxW, ask.maxH));
    }
};

// Runs on a thread of its own while the window opens: nothing here may
// touch the window, its GL context or SDL's video.
EngineStart startEngine(EngineOptions options, const DesktopOptions& desktop,
                        const std::string& assets) {
    Uint64 t0 = SDL_GetPerformanceCounter();
    const WindowOptions& window = desktop.window;
    EngineStart s;
    s.programs = readProgramFiles(desktop.programStore);
    SpriteCache files(assets);  // for the files of sprites; it holds no texture
    if (!window.offscreen) {
        std::string file = files.pictureFile("ui/logo");
        std::string why;
        if (!file.empty()) s.icon.reset(loadPictureSurface(file, &why));
        if (!file.empty() && !s.icon) logError("The window's icon " + file + " " + why);
    }
    s.engine = makeEngine(std::move(options), desktop.firstScene);
    if (Scene* scene = s.engine ? s.engine->scenes().activeScene() : nullptr) {
        TextShaper shaper(false);  // its fonts close with this thread's work
        FirstFrameWork work{files, shaper, Letterbox::fit(window.width, window.height), s};
        for (const auto& root : scene->roots()) forEachObject(*root, work);
    }
    s.seconds = secondsSince(t0);
    SDL_TLSCleanup();  // SDL's per-thread error text, not freed for threads it did not start
    return s;
}
}  // namespace

std::unique_ptr<DesktopPlayer> DesktopPlayer::create(const DesktopOptions& options,
                                                     EngineOptions engine, std::string* error) {
    std::unique_ptr<DesktopPlayer> p(new DesktopPlayer);
    Uint64 t0 = SDL_GetPerformanceCounter();
    if (!GlWindow::initVideo(options.window, error)) return nullptr;
    std::string assets = engine.assetDir.empty() ? builtInAssetDir() : engine.assetDir;
    SdlAudio* heldAudio = nullptr;  // the engine's once made
    if (options.systemServices) {
        // Made after the display's connection: the sound device's own thread
        // then finds SDL's events started. It opens the device once the
        // first frame is shown (or a sound is played before): earlier, it
        // took turns at loading libraries with the window's GL driver, then
        // with the first frame's shader variants.
        if (!engine.audio) {
            auto audio = std::make_unique<SdlAudio>(assets, true);
            heldAudio = audio.get();
            engine.audio = std::move(audio);
        }
        if (!engine.opener) engine.opener = std::make_unique<SystemUrlOpener>();
    }
    // The engine and its first scene need no window: they are made on a
    // thread of their own while this one waits for the display and the GL
    // driver to make the window and its context. Whatever happens here, the
    // future's end waits for that thread.
#ifdef __EMSCRIPTEN__
    // The web player has no threads: the window, then the engine.
    p->window_ = GlWindow::create(options.window, error);
    if (!p->window_) return nullptr;
    p->start_.window = secondsSince(t0);
    t0 = SDL_GetPerformanceCounter();
    EngineStart s = startEngine(std::move(engine), options, assets);
#else
    auto started = std::async(std::launch::async, [&options, &assets, &engine] {
        return startEngine(std::move(engine), options, assets);
    });
    p->window_ = GlWindow::create(options.window, error);
    if (!p->window_) return nullptr;
    p->start_.window = secondsSince(t0);
    // Joined before the renderer is made: both open fonts, and the text
    // library is not to be started on two threads at once.
    t0 = SDL_GetPerformanceCounter();
    EngineStart s = started.get();
#endif
    p->engine_ = std::move(s.engine);
    p->start_.engineThread = s.seconds;
    if (!p->engine_) {
        *error = "the first scene cannot be loaded; see the messages above";
        return nullptr;
    }
    p->start_.engine = secondsSince(t0);
    t0 = SDL_GetPerformanceCounter();
    // Before the renderer links its programs: the binaries kept for them.
    p->programStore_ = !options.programStore.empty();
    if (p->programStore_) openProgramStore(options.programStore, std::move(s.programs));
    p->renderer_ = std::make_unique<UiRenderer>(assets);
    if (!p->renderer_->texts().hasFont()) logError("Texts stay blank: no font was found");
    for (auto& [name, picture] : s.pictures)
        p->renderer_->sprites().adopt(name, std::move(picture));
    for (auto& text : s.texts) p->renderer_->texts().adopt(std::move(text));
    p->start_.renderer = secondsSince(t0);
    DesktopPlayer* self = p.get();
    p->engine_->setDrawHook([self] {
        if (!self->drawing_) return;
        Uint64 start = SDL_GetPerformanceCounter();
        self->window_->beginFrame();
        self->renderer_->draw(*self->engine_, self->window_->width(), self->window_->height());
        if (self->synced_) glFinish();
        self->phases_.draw = secondsSince(start);
    });
    // The first frame is drawn at once, so the window never shows garbage.
    t0 = SDL_GetPerformanceCounter();
    p->window_->beginFrame();
    p->renderer_->draw(*p->engine_, p->window_->width(), p->window_->height());
    p->window_->present();
    p->start_.firstFrame = secondsSince(t0);
    // What the first frame does not show waits for it: the window's icon,
    // and the game controllers, which drive the on-screen driving controls
    // (their events are read from the next frame on).
    if (s.icon) SDL_SetWindowIcon(p->window_->sdl(), s.icon.get());
    // Typed text (any script, through the system's input method) reaches
    // the text fields and the lookup's keypad.
    SDL_StartTextInput();
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
        p->controllers_ = true;
    else
        logInfo(std::string("No game controllers: ") + SDL_GetError());
    // Last: what the sound device loads would hold up the controllers' start.
    if (heldAudio) heldAudio->open();
    return p;
}

DesktopPlayer::~DesktopPlayer() {
    for (auto* c : pads_) SDL_GameControllerClose(static_cast<SDL_GameController*>(c));
    for (auto* j : wheels_) SDL_JoystickClose(static_cast<SDL_Joystick*>(j));
    if (controllers_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    // The engine's components may hold nothing of GL, but the renderer does:
    // drop both while the context is alive.
    engine_.reset();
    renderer_.reset();
    // Waits for the programs still being written.
    if (programStore_) closeProgramStore();
    window_.reset();
}

std::string DesktopPlayer::keyName(int k) {
    switch (k) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return "Escape";
        case SDLK_RETURN:
            return "Return";
        case SDLK_KP_ENTER:
            return "KeypadEnter";
        case SDLK_SPACE:
            return "Space";
        case SDLK_BACKSPACE:
            return "Backspace";
        case SDLK_TAB:
            return "Tab";
        case SDLK_DELETE:
            return "Delete";
        case SDLK_PAGEUP:
            return "PageUp";
        case SDLK_PAGEDOWN:
            return "PageDown";
        case SDLK_HOME:
            return "Home";
        case SDLK_END:
            return "End";
        case SDLK_UP:
            return "UpArrow";
        case SDLK_DOWN:
            return "DownArrow";
        case SDLK_LEFT:
            return "LeftArrow";
        case SDLK_RIGHT:
            return "RightArrow";
        case SDLK_LSHIFT:
            return "LeftShift";
        case SDLK_RSHIFT:
            return "RightShift";
        case SDLK_LCTRL:
            return "LeftControl";
        case SDLK_RCTRL:
            return "RightControl";
        case SDLK_LALT:
            return "LeftAlt";
        case SDLK_RALT:
            return "RightAlt";
        default:
            break;
    }
    auto named = [](const char* prefix, int digit) {
        std::string s = prefix;
        s += static_cast<char>('0' + digit);
        return s;
    };
    if (k >= SDLK_a && k <= SDLK_z) return std::string(1, static_cast<char>('A' + (k - SDLK_a)));
    if (k >= SDLK_0 && k <= SDLK_9) return named("Alpha", k - SDLK_0);
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return named("Keypad", 1 + k - SDLK_KP_1);
    if (k == SDLK_KP_0) return "Keypad0";
    if (k >= SDLK_F1 && k <= SDLK_F12) {
        std::string f = "F";
        f += std::to_string(1 + k - SDLK_F1);
        return f;
    }
    return SDL_GetKeyName(k);
}

Vec2 DesktopPlayer::toReference(Vec2 windowPoint) const {
    float s = window_->pointScale();
    return Letterbox::fit(window_->width(), window_->height()).toReference(windowPoint * s);
}

Vec2 DesktopPlayer::toWindow(Vec2 reference) const {
    float s = window_->pointScale();
    return Letterbox::fit(window_->width(), window_->height()).toPixels(reference) * (1.0f / s);
}

void DesktopPlayer::touchEvent(const SDL_Event& e) {
    // A finger's place comes as a fraction of the window.
    Vec2 pixels{e.tfinger.x * static_cast<float>(window_->width()),
                e.tfinger.y * static_cast<float>(window_->height())};
    Vec2 at = Letterbox::fit(window_->width(), window_->height()).toReference(pixels);
    Input& in = engine_->input();
    if (e.type == SDL_FINGERDOWN) {
        if (int id = touches_.press(e.tfinger.fingerId); id >= 0) in.queuePointer(at, true, id);
    } else if (e.type == SDL_FINGERMOTION) {
        if (int id = touches_.find(e.tfinger.fingerId); id >= 0) in.queuePointerMove(at, id);
    } else if (int id = touches_.release(e.tfinger.fingerId); id >= 0) {
        in.queuePointer(at, false, id);
    }
}

void DesktopPlayer::pumpEvents() {
    Input& in = engine_->input();
    // Half of 48 device-independent pixels (window points), in reference units.
    in.setTouchReach(24.0f * window_->pointScale() /
                     Letterbox::fit(window_->width(), window_->height()).scale);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                engine_->app().quit();
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) engine_->app().quit();
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) window_->keepMinimumSize();
                break;
            // SDL also reports a touch as the mouse; the fingers come as
            // their own pointers below.
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                in.queuePointerMove(
                    toReference({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID) break;
                if (e.button.button == SDL_BUTTON_LEFT)
                    in.queuePointer(toReference({static_cast<float>(e.button.x),
                                                 static_cast<float>(e.button.y)}),
                                    e.type == SDL_MOUSEBUTTONDOWN);
                break;
            case SDL_MOUSEWHEEL: {
                // preciseY carries a touchpad's fractions of a notch.
                float notches = e.wheel.preciseY;
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
                in.queueWheel(toReference({static_cast<float>(e.wheel.mouseX),
                                           static_cast<float>(e.wheel.mouseY)}),
                              notches);
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP:
                touchEvent(e);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (!e.key.repeat) {
                    in.queueKey(keyName(e.key.keysym.sym), e.type == SDL_KEYDOWN);
                } else if (e.key.keysym.sym == SDLK_BACKSPACE && e.type == SDL_KEYDOWN) {
                    // A held Backspace goes on deleting, as typing repeats.
                    in.queueKey("Backspace", false);
                    in.queueKey("Backspace", true);
                }
                break;
            case SDL_TEXTINPUT:
                in.queueText(e.text.text);
                break;
            case SDL_CONTROLLERDEVICEADDED:
            case SDL_CONTROLLERDEVICEREMOVED:
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP:
            case SDL_CONTROLLERAXISMOTION:
                controllerEvent(e);
                break;
            case SDL_JOYDEVICEADDED:
            case SDL_JOYDEVICEREMOVED:
            case SDL_JOYAXISMOTION:
                wheelEvent(e);
                break;
            default:
                break;
        }
    }
}

std::string DesktopPlayer::controllerButtonName(int button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return "GamepadA";
        case SDL_CONTROLLER_BUTTON_B:
            return "GamepadB";
        case SDL_CONTROLLER_BUTTON_X:
            return "GamepadX";
        case SDL_CONTROLLER_BUTTON_Y:
            return "GamepadY";
        case SDL_CONTROLLER_BUTTON_BACK:
            return "GamepadBack";
        case SDL_CONTROLLER_BUTTON_START:
            return "GamepadStart";
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return "GamepadLeftShoulder";
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return "GamepadRightShoulder";
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return "GamepadDPadUp";
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return "GamepadDPadDown";
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return "GamepadDPadLeft";
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return "GamepadDPadRight";
        default:
            return {};
    }
}

std::string DesktopPlayer::controllerAxisName(int axis) {
    switch (axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            return "GamepadLeftX";
        case SDL_CONTROLLER_AXIS_LEFTY:
            return "GamepadLeftY";
        case SDL_CONTROLLER_AXIS_RIGHTX:
            return "GamepadRightX";
        case SDL_CONTROLLER_AXIS_RIGHTY:
            return "GamepadRightY";
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            return "GamepadLeftTrigger";
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            return "GamepadRightTrigger";
        default:
            return {};
    }
}

void DesktopPlayer::wheelEvent(const SDL_Event& e) {
    auto mine = [&](SDL_JoystickID id) {
        for (auto it = wheels_.begin(); it != wheels_.end(); ++it)
            if (SDL_JoystickInstanceID(static_cast<SDL_Joystick*>(*it)) == id) return it;
        return wheels_.end();
    };
    switch (e.type) {
        case SDL_JOYDEVICEADDED:
            // A game controller has its own events; the rest are wheels and the like.
            if (SDL_IsGameController(e.jdevice.which)) break;
            if (SDL_Joystick* j = SDL_JoystickOpen(e.jdevice.which)) {
                wheels_.push_back(j);
                const char* name = SDL_JoystickName(j);
                logInfo(std::string("Steering wheel or joystick: ") + (name ? name : "unnamed"));
            }
            break;
        case SDL_JOYDEVICEREMOVED:
            if (auto it = mine(e.jdevice.which); it != wheels_.end()) {
                SDL_JoystickClose(static_cast<SDL_Joystick*>(*it));
                wheels_.erase(it);
                engine_->input().queueAxis("JoystickWheel", 0);
            }
            break;
        case SDL_JOYAXISMOTION:
            if (e.jaxis.axis == 0 && mine(e.jaxis.which) != wheels_.end())
                engine_->input().queueAxis(
                    "JoystickWheel",
                    std::clamp(static_cast<float>(e.jaxis.value) / 32767.0f, -1.0f, 1.0f));
            break;
        default:
            break;
    }
}

void DesktopPlayer::controllerEvent(const SDL_Event& e) {
    Input& in = engine_->input();
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED:
            if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
                pads_.push_back(c);
                const char* name = SDL_GameControllerName(c);
                logInfo(std::string("Game controller: ") + (name ? name : "unnamed"));
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            for (auto it = pads_.begin(); it != pads_.end(); ++it) {
                auto* c = static_cast<SDL_GameController*>(*it);
                if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == e.cdevice.which) {
                    SDL_GameControllerClose(c);
                    pads_.erase(it);
                    break;
                }
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (auto name = controllerButtonName(e.cbutton.button); !name.empty())
                in.queueKey(name, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (auto name = controllerAxisName(e.caxis.axis); !name.empty())
                in.queueAxis(name,
                             std::clamp(static_cast<float>(e.caxis.value) / 32767.0f, -1.0f, 1.0f));
            break;
        default:
            break;
    }
}

void DesktopPlayer::updateUiFrame() {
    const float s = window_->pointScale();
    setUiFrame(uiFrameFor(window_->width(), window_->height(), hasPortraitLayout(engine_->scenes()),
                          safeArea_[0] * s, safeArea_[1] * s, safeArea_[2] * s, safeArea_[3] * s));
}

void DesktopPlayer::frame(double dt) {
    phases_ = {};
    const Uint64 start = SDL_GetPerformanceCounter();
    Uint64 t0 = start;
    // The window's shape and the scene shown decide the layout (events are
    // mapped into it, and the frame is laid out and drawn in it).
    updateUiFrame();
    pumpEvents();
    phases_.events = secondsSince(t0);
    if (engine_->app().quitRequested()) return;
    t0 = SDL_GetPerformanceCounter();
    engine_->frame(std::min(dt, kMaxFrameTime));
    phases_.engine = secondsSince(t0) - phases_.draw;
    if (!drawing_) return;
    t0 = SDL_GetPerformanceCounter();
    window_->present();
    if (synced_) glFinish();
    phases_.present = secondsSince(t0);
    // What the frame cost, swap included (where the software renderer
    // finishes its work, or a display's refresh holds it), is what the
    // quality's Auto keeps to its budget.
    const bool scene3d = renderer_->pass3d().filledView();
    engine_->graphics().frameDrawn(intervals_ ? dt : secondsSince(start), scene3d);
    if (scene3d != shown3d_) {
        shown3d_ = scene3d;
        if (sceneShown) sceneShown(scene3d);
    }
}

int DesktopPlayer::run() {
    // Refreshes a swap waits for: 0 without vertical sync.
    int synced = SDL_GL_GetSwapInterval() == 0 ? 0 : 1;
    Uint64 last = SDL_GetPerformanceCounter();
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    while (!engine_->app().quitRequested()) {
        Uint64 now = SDL_GetPerformanceCounter();
        double dt = static_cast<double>(now - last) / freq;
        last = now;
        frame(dt);
        // Battery saver keeps a 3D scene to 30 frames a second: every second
        // refresh with vertical sync (where the driver takes it), else by
        // waiting. Without vertical sync, about 60 frames a second.
        double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / freq;
        double interval = engine_->graphics().minFrameInterval(renderer_->pass3d().filledView());
        int swaps = interval > 0 ? 2 : 1;
        if (synced != 0 && swaps != synced) {
            synced = SDL_GL_SetSwapInterval(swaps) == 0 ? swaps : 1;
            if (synced != swaps) SDL_GL_SetSwapInterval(1);
        }
        if (synced == swaps) interval = 0;  // the refresh keeps it
        if (interval == 0 && synced == 0) interval = 1.0 / 60.0;
        if (spent < interval) SDL_Delay(static_cast<Uint32>((interval - spent) * 1000.0));
    }
    return 0;
}

bool DesktopPlayer::screenshot(const std::string& file, std::string* error) {
    if (file.empty()) {
        *error = "no file given";
        return false;
    }
    return window_->saveFrame(file, error);
}

void DesktopPlayer::attach(Driver& driver) {
    window_->keepFrames(true);  // the driver takes screenshots of the current frame
    driver.runFrame = [this](double dt) { frame(dt); };
    driver.screenshot = [this](const std::string& file, std::string* error) {
        return screenshot(file, error);
    };
    driver.resize = [this](int width, int height, const float insets[4]) {
        window_->resize(width, height);
        setSafeArea(insets[0], insets[1], insets[2], insets[3]);
    };
}

int runDesktop(const PlayerOptions& options, char** envp) {
    // The driver's stdout is its protocol: it echoes errors only, settings
    // problems among them.
    log().setEcho(true, options.drive ? LogLevel::Error : LogLevel::Info);
    auto setup = preparePlayer(options, envp);
    std::string error;
    DesktopOptions desktop;
    desktop.systemServices = true;
    desktop.firstScene = options.scene;
    desktop.window.width = options.width;
    desktop.window.height = options.height;
    desktop.programStore = defaultProgramFolder();
    auto player = DesktopPlayer::create(desktop, std::move(setup.engine), &error);
    if (!player) {
        std::cerr << "learner-lane: " << error << "\n"
                  << "learner-lane: run with --headless to use the app without a window\n";
        return 1;
    }
    setVibrationBackend(makeSdlVibration());
    if (options.drive) {
        Driver driver(player->engine());
        player->attach(driver);
        runDriverLoop(driver, player->engine(), std::cin, std::cout);
        return 0;
    }
    if (!options.screenshot.empty()) {
        player->window().keepFrames(true);
        for (int i = 0; i < 3 && !player->engine().app().quitRequested(); ++i)
            player->frame(kHeadlessFrameTime);
        if (!player->screenshot(options.screenshot, &error)) {
            std::cerr << "learner-lane: " << error << "\n";
            return 1;
        }
        return 0;
    }
    return player->run();
}

}  // namespace ll
