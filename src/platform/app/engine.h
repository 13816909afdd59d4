// The engine: owns the services of one run and runs the frame loop.
//
// One frame, in order: input (queued keys, pointer presses turned into
// clicks, advertising events); what the hosted database delivered since the
// last frame; the physics steps that are due (fixed 0.02 s of game time: step
// hooks, the physics step, contact hooks; at most kMaxStepsPerFrame a frame,
// the rest of a long frame is dropped); per-frame hooks; due routines and
// scheduled steps; late per-frame hooks; draw; end of frame (removals, then a
// requested scene change). Between the phases, objects that became active get
// their created hooks, then their started hooks, so every component has
// started before its first per-frame hook and before it is drawn.
//
// While a full-screen advertisement holds the screen the app is in the
// background: a frame takes input (for the advertisement), draws and ends,
// but game time stands still and no physics, hook or routine runs.
//
// While an engine exists it is the current one: the services' accessors
// (ll::time(), ll::scenes(), ll::prefs(), ll::strings() ...) reach it.
#pragma once

#include "platform/ads/ads.h"
#include "platform/app/app.h"
#include "platform/app/graphics_quality.h"
#include "platform/audio/audio.h"
#include "platform/core/files.h"
#include "platform/core/prefs.h"
#include "platform/core/records.h"
#include "platform/core/routine.h"
#include "platform/core/scenes.h"
#include "platform/core/settings.h"
#include "platform/core/strings.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/physics/world.h"
#include "platform/remote/database.h"
#include "platform/remote/messaging.h"
#include "platform/ui/focus.h"
#include "platform/ui/widgets.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ll {

struct EngineOptions {
    std::string assetDir;   // empty: the built-in asset folder
    std::string dataDir;    // required: the persistent data folder
    std::string prefsFile;  // empty: <dataDir>/prefs.sqlite; ":memory:" for tests (records too)
    Settings settings;
    std::unique_ptr<AudioBackend> audio;  // empty: headless
    std::unique_ptr<UrlOpener> opener;    // empty: headless
    std::string locale;                   // the system's locale ("hi_IN.UTF-8"); empty: unknown
    std::unique_ptr<AdProvider> ads;      // empty: the one the setting ads.provider names
    std::unique_ptr<RealtimeDatabase> database;  // empty: the hosted one over the network
};

class Engine {
  public:
    static constexpr int kMaxStepsPerFrame = 8;

    explicit Engine(EngineOptions options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& current();
    static bool hasCurrent();

    // Loads the first scene at once (it is built before this returns).
    bool start(const std::string& firstScene);
    void frame(double realDt);

    // Raycasts the user interface at a point in reference units.
    UiHit raycast(Vec2 point) const;

    Time& time() { return time_; }
    SceneManager& scenes() { return scenes_; }
    Prefs& prefs() { return *prefs_; }
    Records& records() { return *records_; }
    Files& files() { return *files_; }
    Settings& settings() { return settings_; }
    Input& input() { return input_; }
    GraphicsQuality& graphics() { return graphics_; }
    Audio& audio() { return *audio_; }
    App& app() { return *app_; }
    Strings& strings() { return *strings_; }
    AdProvider& ads() { return *ads_; }
    PhysicsWorld& physics() { return *physics_; }
    RealtimeDatabase& database() { return *database_; }
    PushMessaging& messaging() { return messaging_; }
    const std::string& assetDir() const { return assetDir_; }

    // Players hook their drawing in here.
    void setDrawHook(std::function<void()> draw) { draw_ = std::move(draw); }

    // Routines and scheduled steps (see routine.h, script.h).
    void startRoutine(Component& owner, std::string name, Routine routine);
    void stopRoutine(const Component& owner, std::string_view name);
    void stopAllRoutines(const Component& owner);
    bool isRoutineRunning(const Component& owner, std::string_view name) const;
    void schedule(Component& owner, std::string op, double delay);
    void cancelScheduled(const Component& owner, std::string_view op);

    // The control under the mouse (only the mouse hovers), and the control
    // a pointer holds, for drawing.
    Selectable* hoveredControl() const;
    Selectable* pressedControl(int pointer = Input::kMouse) const;
    // The keyboard's and game controller's focus (platform/ui/focus.h).
    FocusNavigator& focus() { return focus_; }
    // Every pointer holding a control, with the control.
    std::vector<std::pair<int, Selectable*>> pressedControls() const;

    // Calls hook on every started component that is active and enabled.
    void forEachLiveComponent(const std::function<void(Component&)>& hook,
                              const char* what = "a hook");

    // A script that throws stops only its own hook: the error is logged, the
    // frame goes on, and the message is kept here (the first few of them)
    // until the player takes it, so the driver can answer with it.
    std::vector<std::string> takeErrors();
    void noteError(std::string message);

    // How long the notice that progress cannot be saved stays up, and the
    // least time between two showings of it.
    static constexpr double kNoticeSeconds = 6;
    static constexpr double kNoticeAgainSeconds = 120;
    // Whether that notice is up (for tests and the driver).
    bool cannotSaveNoticeShown() const;

  private:
    void showNotices();
    void flushLifecycle();
    void runRoutines();
    void sweepRoutines();
    void dispatchPointer(const Input::PointerEvent& e);
    // What a finger's press takes: the raycast, or with no control right
    // under it, the control nearest the point within the input's touch reach.
    UiHit pointerHit(Vec2 point, int pointer) const;
    void endOfFrame();
    bool switchScene(const std::string& name);
    std::vector<Object*> allObjects() const;
    template <class F>
    void guarded(Component* c, const char* what, F&& f);

    struct RoutineEntry;
    // The scene edit count at which the last lifecycle walk found nothing to do.
    std::uint64_t settledAt_ = 0;
    bool settled_ = false;
    std::string assetDir_;
    Settings settings_;
    Time time_;
    SceneManager scenes_;
    Input input_;
    GraphicsQuality graphics_;
    std::unique_ptr<Prefs> prefs_;
    std::unique_ptr<Records> records_;
    std::unique_ptr<Files> files_;
    std::unique_ptr<Audio> audio_;
    std::unique_ptr<App> app_;
    std::unique_ptr<Strings> strings_;
    std::unique_ptr<AdProvider> ads_;
    std::unique_ptr<PhysicsWorld> physics_;
    PushMessaging messaging_;
    std::unique_ptr<RealtimeDatabase> database_;
    std::vector<std::unique_ptr<RoutineEntry>> routines_;
    int routineDepth_ = 0;
    double physicsAccumulator_ = 0;
    std::function<void()> draw_;
    Ref<Object> notices_;  // the overlay of parts/notices.json, once loaded
    std::uint64_t saveFailuresSeen_ = 0;
    double noticeShownAt_ = -1e9, noticeUntil_ = -1;
    Ref<Component> hovered_;
    std::map<int, Ref<Component>> pressed_;  // by pointer
    // A press in a scroll view, by pointer: past kDragSlop it drags the view.
    struct Drag {
        Ref<Component> view;  // the ScrollRect
        Vec2 start, last;
        double lastTime = 0;
        float speed = 0;  // units a second, smoothed
        bool dragging = false;
    };
    std::map<int, Drag> drags_;
    void dragMove(const Input::PointerEvent& e);
    FocusNavigator focus_;
    Engine* previous_ = nullptr;
    static constexpr std::size_t kMaxNotedErrors = 16;
    std::vector<std::string> errors_;
};

// The running engine's graphics quality (see platform/app/graphics_quality.h).
GraphicsQuality& graphics();

}  // namespace ll
