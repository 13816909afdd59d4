#include "platform/app/engine.h"

#include "platform/core/asset_dirs.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/memory.h"
#include "platform/core/scene_loader.h"
#include "platform/core/script.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ll {

namespace {
Engine* gCurrent = nullptr;
constexpr double kEpsilon = 1e-9;
}  // namespace

struct Engine::RoutineEntry {
    Ref<Component> owner;
    const Component* ownerRaw = nullptr;  // identity only, never dereferenced
    std::string name;
    Routine::Handle handle{};  // empty for a scheduled step
    std::string op;            // for a scheduled step
    double due = 0;
    long long frame = 0;
    bool dead = false;
    bool running = false;
};

Engine& Engine::current() {
    return *gCurrent;
}
bool Engine::hasCurrent() {
    return gCurrent != nullptr;
}

Time& time() {
    return Engine::current().time();
}
SceneManager& scenes() {
    return Engine::current().scenes();
}
Prefs& prefs() {
    return Engine::current().prefs();
}
Records& records() {
    return Engine::current().records();
}
FocusNavigator& focus() {
    return Engine::current().focus();
}
Files& files() {
    return Engine::current().files();
}
Settings& settings() {
    return Engine::current().settings();
}
Input& input() {
    return Engine::current().input();
}
GraphicsQuality& graphics() {
    return Engine::current().graphics();
}
Audio& audio() {
    return Engine::current().audio();
}
App& app() {
    return Engine::current().app();
}
Strings& strings() {
    return Engine::current().strings();
}
AdProvider& ads() {
    return Engine::current().ads();
}
PhysicsWorld& physics() {
    return Engine::current().physics();
}
RealtimeDatabase& database() {
    return Engine::current().database();
}
PushMessaging& messaging() {
    return Engine::current().messaging();
}

void Routine::promise_type::unhandled_exception() {
    std::string what = "unknown error";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    std::string message = "A routine stopped on an error: " + what;
    logError(message);
    if (gCurrent) gCurrent->noteError(std::move(message));
}

void Engine::noteError(std::string message) {
    if (errors_.size() < kMaxNotedErrors) errors_.push_back(std::move(message));
}

std::vector<std::string> Engine::takeErrors() {
    return std::exchange(errors_, {});
}

template <class F>
void Engine::guarded(Component* c, const char* what, F&& f) {
    std::string error;
    try {
        f();
        return;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown error";
    }
    std::string who =
        c ? std::string(c->typeName()) + (c->object_ ? " on " + c->object().path() : std::string())
          : std::string("the player");
    std::string message = who + ": " + what + " stopped on an error: " + error;
    logError(message);
    noteError(std::move(message));
}

Engine::Engine(EngineOptions options)
    : assetDir_(options.assetDir.empty() ? builtInAssetDir() : options.assetDir),
      settings_(std::move(options.settings)) {
    previous_ = gCurrent;
    gCurrent = this;
    // Failures before this engine (another one of the process) are not its to show.
    saveFailuresSeen_ = saveFailures();
    files_ = std::make_unique<Files>(options.dataDir);
    std::string prefsFile = options.prefsFile.empty()
                                ? files_->persistentDataPath() + "/prefs.sqlite"
                                : options.prefsFile;
    prefs_ = std::make_unique<Prefs>(prefsFile);
    graphics_.usePrefs(prefs_.get());
    records_ = std::make_unique<Records>(prefsFile);
    audio_ = std::make_unique<Audio>(options.audio ? std::move(options.audio)
                                                   : std::make_unique<HeadlessAudio>());
    app_ = std::make_unique<App>(
        options.opener ? std::move(options.opener) : std::make_unique<HeadlessUrlOpener>(),
        settings_.getOr("platform", "desktop"), settings_.getOr("packageId", "app.learnerlane"),
        settings_.getOr("productName", "Learner Lane"), options.locale);
    strings_ = std::make_unique<Strings>(assetDir_);
    ads_ = options.ads ? std::move(options.ads) : makeAdProvider(settings_);
    physics_ = std::make_unique<PhysicsWorld>();
    // A device without internet, for trying the offline start.
    if (settings_.getOr("remote.offline", "false") == "true") app_->setInternetReachable(false);
    database_ = options.database ? std::move(options.database) : makeHostedDatabase();
}

Engine::~Engine() {
    for (auto& r : routines_)
        if (r->handle) r->handle.destroy();
    routines_.clear();
    scenes_.active_.reset();
    scenes_.persistent_.clear();
    gCurrent = previous_;
}

bool Engine::start(const std::string& firstScene) {
    return switchScene(firstScene);
}

std::vector<Object*> Engine::allObjects() const {
    std::vector<Object*> out;
    auto add = [&](const Scene& s) {
        for (auto& r : s.roots()) forEachObject(*r, [&](Object& o) { out.push_back(&o); });
    };
    add(scenes_.persistent_);
    if (scenes_.active_) add(*scenes_.active_);
    return out;
}

void Engine::flushLifecycle() {
    // The hooks' flags follow from what is active and enabled: with no edit
    // since the last walk that changed nothing, this walk would change nothing.
    if (settled_ && settledAt_ == sceneEdits()) return;
    settled_ = false;
    // Hooks may show or hide objects; repeat until nothing new happens.
    for (int round = 0; round < 16; ++round) {
        std::uint64_t edits = sceneEdits();
        bool changed = false;
        auto objects = allObjects();
        for (Object* o : objects) {
            if (!o->activeInHierarchy()) continue;
            for (std::size_t i = 0; i < o->components().size(); ++i) {
                Component* c = o->components()[i].get();
                if (c->created_) continue;
                c->created_ = true;
                changed = true;
                guarded(c, "created hook", [c] { c->onCreate(); });
            }
        }
        for (Object* o : objects) {
            for (std::size_t i = 0; i < o->components().size(); ++i) {
                Component* c = o->components()[i].get();
                bool live = c->created_ && c->isActiveAndEnabled();
                if (live && !c->live_) {
                    c->live_ = true;
                    changed = true;
                    guarded(c, "enable hook", [c] { c->onEnable(); });
                } else if (!live && c->live_) {
                    c->live_ = false;
                    changed = true;
                    guarded(c, "disable hook", [c] { c->onDisable(); });
                }
            }
        }
        for (Object* o : objects) {
            for (std::size_t i = 0; i < o->components().size(); ++i) {
                Component* c = o->components()[i].get();
                if (c->started_ || !c->created_ || !c->isActiveAndEnabled()) continue;
                c->started_ = true;
                changed = true;
                guarded(c, "started hook", [c] { c->onStart(); });
            }
        }
        if (!changed) {
            settled_ = true;
            settledAt_ = edits;
            return;
        }
    }
    logWarning("Lifecycle hooks kept changing the scene; continuing");
}

void Engine::forEachLiveComponent(const std::function<void(Component&)>& hook, const char* what) {
    std::vector<Ref<Component>> live;
    for (Object* o : allObjects()) {
        if (!o->activeInHierarchy()) continue;
        for (auto& c : o->components())
            if (c->started_ && c->enabled()) live.push_back(c->ref());
    }
    for (auto& r : live) {
        Component* c = r.get();
        if (c && c->started_ && c->isActiveAndEnabled()) guarded(c, what, [&] { hook(*c); });
    }
}

void Engine::frame(double realDt) {
    Engine* saved = gCurrent;
    gCurrent = this;
    bool background = ads_->holdsScreen();
    if (background)
        time_.beginPausedFrame(realDt);
    else
        time_.beginFrame(realDt);

    auto pointerEvents = input_.beginFrame();
    ads_->frame(*this, realDt);
    // The screen that asked for a load shows its loading indicator until the
    // switch; a back press then must not start a second load.
    if (scenes_.loadPending()) input_.dropKeyDown("Escape");
    flushLifecycle();
    database_->dispatch();
    flushLifecycle();
    showNotices();
    for (auto& e : pointerEvents) {
        dispatchPointer(e);
        flushLifecycle();
    }
    // The keys' focus, before the screens' hooks see the keys it uses up.
    if (!background && !scenes_.loadPending()) {
        if (Selectable* target = focus_.frame(scenes_, input_, time_.frameCount())) {
            Vec2 at = layoutRect(target->object()).center();
            guarded(target, "a key press", [&] { target->onPointerClick(at); });
        }
        flushLifecycle();
    }
    if (background) {
        if (draw_) draw_();
        endOfFrame();
        gCurrent = saved;
        return;
    }

    physicsAccumulator_ += time_.deltaTime();
    for (int steps = 0; physicsAccumulator_ + kEpsilon >= Time::kFixedDeltaTime; ++steps) {
        if (steps == kMaxStepsPerFrame) {
            physicsAccumulator_ = 0;
            break;
        }
        physicsAccumulator_ -= Time::kFixedDeltaTime;
        forEachLiveComponent([](Component& c) { c.onFixedUpdate(); }, "physics-step hook");
        flushLifecycle();
        guarded(nullptr, "the physics step", [this] {
            physics_->step(static_cast<float>(Time::kFixedDeltaTime));
            physics_->dispatchEvents();
        });
        flushLifecycle();
    }

    forEachLiveComponent([](Component& c) { c.onUpdate(); }, "frame hook");
    flushLifecycle();
    runRoutines();
    flushLifecycle();
    forEachLiveComponent([](Component& c) { c.onLateUpdate(); }, "late frame hook");
    flushLifecycle();

    if (draw_) guarded(nullptr, "drawing", [this] { draw_(); });
    endOfFrame();
    app_->poll();
    gCurrent = saved;
}

// A save that failed (a full disk, a read-only data folder) is one error
// line in the log; the user sees a short notice over whatever screen is up,
// again for later failures once a while has passed.
void Engine::showNotices() {
    double now = time_.realtimeSinceStartup();
    Object* notices = notices_.get();
    if (std::uint64_t failures = saveFailures(); failures > saveFailuresSeen_) {
        saveFailuresSeen_ = failures;
        if (now - noticeShownAt_ >= kNoticeAgainSeconds) {
            if (!notices) {
                const std::string file = assetDir_ + "/scenes/parts/notices.json";
                try {
                    auto text = readFile(file, 1u << 20);
                    if (!text) throw SceneLoadError(file + ": cannot be read");
                    auto scene = loadSceneText(*text, file, "Notices", assetDir_,
                                               &scenes_.persistent(), strings_.get());
                    if (Object* root = scene->findPath("Notices")) {
                        auto kept = scene->takeRoot(root);
                        notices_ = kept->ref();
                        scenes_.persistent().addRoot(kept);
                        notices = notices_.get();
                    }
                } catch (const BindError& e) {
                    logError(std::string("Notices: ") + e.what());
                }
            }
            if (Object* o = notices ? notices->findPath("CannotSave") : nullptr) {
                o->setActive(true);
                noticeShownAt_ = now;
                noticeUntil_ = now + kNoticeSeconds;
            }
        }
    }
    if (notices && noticeUntil_ >= 0 && now >= noticeUntil_) {
        if (Object* o = notices->findPath("CannotSave")) o->setActive(false);
        noticeUntil_ = -1;
    }
}

bool Engine::cannotSaveNoticeShown() const {
    Object* notices = notices_.get();
    Object* o = notices ? notices->findPath("CannotSave") : nullptr;
    return o && o->activeInHierarchy();
}

void Engine::endOfFrame() {
    freeMemoryFrameDone();
    bool anyDestroyed = false;
    for (Object* o : allObjects())
        if (o->destroyed()) anyDestroyed = true;
    if (anyDestroyed) {
        flushLifecycle();  // disable hooks of what goes away
        if (scenes_.active_) scenes_.active_->removeDestroyed();
        scenes_.persistent_.removeDestroyed();
    }
    sweepRoutines();

    if (!scenes_.pending_) return;
    if (scenes_.pending_->mode == LoadMode::Background && scenes_.backgroundFramesLeft_ > 0) {
        --scenes_.backgroundFramesLeft_;
        return;
    }
    std::string name = scenes_.pending_->name;
    scenes_.pending_.reset();
    switchScene(name);
    // The scene gone freed its objects and whatever its scripts built.
    giveBackFreeMemorySoon();
}

bool Engine::switchScene(const std::string& name) {
    Engine* saved = gCurrent;
    gCurrent = this;
    std::unique_ptr<Scene> next;
    try {
        next = loadSceneFile(assetDir_, name, &scenes_.persistent_, strings_.get(), prefs_.get());
    } catch (const std::exception& e) {
        logError("Scene " + name + " cannot be loaded: " + e.what());
        gCurrent = saved;
        return false;
    }
    if (scenes_.active_) {
        for (auto& r : scenes_.active_->roots()) r->destroy();
        flushLifecycle();
        scenes_.active_.reset();
        noteSceneEdit();
    }
    sweepRoutines();
    hovered_.reset();
    pressed_.clear();
    drags_.clear();
    scenes_.active_ = std::move(next);
    noteSceneEdit();
    logInfo("Scene " + name + " loaded");
    flushLifecycle();
    gCurrent = saved;
    return true;
}

// ---- routines ---------------------------------------------------------------

void Engine::startRoutine(Component& owner, std::string name, Routine routine) {
    auto handle = routine.release();
    if (!handle) return;
    auto entry = std::make_unique<RoutineEntry>();
    entry->owner = owner.ref();
    entry->ownerRaw = &owner;
    entry->name = std::move(name);
    entry->handle = handle;
    RoutineEntry* e = entry.get();
    routines_.push_back(std::move(entry));
    // Runs at once up to its first wait.
    e->running = true;
    ++routineDepth_;
    handle.resume();
    --routineDepth_;
    e->running = false;
    if (handle.done()) {
        e->dead = true;
    } else {
        auto& p = handle.promise();
        p.target = time_.time() + p.seconds;
        p.frame = time_.frameCount();
    }
    if (routineDepth_ == 0) sweepRoutines();
}

void Engine::stopRoutine(const Component& owner, std::string_view name) {
    for (auto& r : routines_)
        if (r->ownerRaw == &owner && r->name == name && r->handle) r->dead = true;
    if (routineDepth_ == 0) sweepRoutines();
}

void Engine::stopAllRoutines(const Component& owner) {
    for (auto& r : routines_)
        if (r->ownerRaw == &owner && r->handle) r->dead = true;
    if (routineDepth_ == 0) sweepRoutines();
}

bool Engine::isRoutineRunning(const Component& owner, std::string_view name) const {
    for (auto& r : routines_)
        if (r->ownerRaw == &owner && r->name == name && !r->dead && r->handle) return true;
    return false;
}

void Engine::schedule(Component& owner, std::string op, double delay) {
    auto entry = std::make_unique<RoutineEntry>();
    entry->owner = owner.ref();
    entry->ownerRaw = &owner;
    entry->name = op;
    entry->op = std::move(op);
    entry->due = time_.time() + delay;
    entry->frame = time_.frameCount();
    routines_.push_back(std::move(entry));
}

void Engine::cancelScheduled(const Component& owner, std::string_view op) {
    for (auto& r : routines_)
        if (r->ownerRaw == &owner && !r->handle && r->op == op) r->dead = true;
    if (routineDepth_ == 0) sweepRoutines();
}

void Engine::sweepRoutines() {
    for (auto& r : routines_) {
        if (r->dead) continue;
        Component* c = r->owner.get();
        bool gone = !c || !c->object_ || c->object().destroyed();
        // Routines end when their object is hidden; scheduled steps only when it is gone.
        if (gone || (r->handle && !c->object().activeInHierarchy())) r->dead = true;
    }
    std::erase_if(routines_, [](const std::unique_ptr<RoutineEntry>& r) {
        if (!r->dead || r->running) return false;
        if (r->handle) r->handle.destroy();
        return true;
    });
}

void Engine::runRoutines() {
    sweepRoutines();
    std::size_t count = routines_.size();
    for (std::size_t i = 0; i < count && i < routines_.size(); ++i) {
        RoutineEntry* r = routines_[i].get();
        if (r->dead) continue;
        Component* owner = r->owner.get();
        if (!owner || !owner->object_) {
            r->dead = true;
            continue;
        }
        if (!r->handle) {
            if (time_.frameCount() > r->frame && time_.time() + kEpsilon >= r->due) {
                r->dead = true;
                guarded(owner, "a scheduled step", [&] { invokeOp(*owner, r->op); });
            }
            continue;
        }
        if (!owner->object().activeInHierarchy()) {
            r->dead = true;
            continue;
        }
        auto& p = r->handle.promise();
        bool ready = false;
        if (time_.frameCount() > p.frame) {
            switch (p.kind) {
                case Routine::promise_type::Kind::None:
                case Routine::promise_type::Kind::Frame:
                    ready = true;
                    break;
                case Routine::promise_type::Kind::Seconds:
                    ready = time_.time() + kEpsilon >= p.target;
                    break;
                case Routine::promise_type::Kind::Until:
                    ready = !p.until || p.until();
                    break;
            }
        }
        if (!ready) continue;
        r->running = true;
        ++routineDepth_;
        r->handle.resume();
        --routineDepth_;
        r->running = false;
        if (r->handle.done()) {
            r->dead = true;
        } else {
            p.target = time_.time() + p.seconds;
            p.frame = time_.frameCount();
        }
    }
    sweepRoutines();
}

// ---- pointer ------------------------------------------------------------------

UiHit Engine::raycast(Vec2 point) const {
    return raycastUi(scenes_, point);
}

Selectable* Engine::hoveredControl() const {
    return static_cast<Selectable*>(hovered_.get());
}

Selectable* Engine::pressedControl(int pointer) const {
    auto it = pressed_.find(pointer);
    return it == pressed_.end() ? nullptr : static_cast<Selectable*>(it->second.get());
}

std::vector<std::pair<int, Selectable*>> Engine::pressedControls() const {
    std::vector<std::pair<int, Selectable*>> out;
    for (auto& [pointer, ref] : pressed_)
        if (auto* c = static_cast<Selectable*>(ref.get())) out.emplace_back(pointer, c);
    return out;
}

UiHit Engine::pointerHit(Vec2 point, int pointer) const {
    UiHit hit = raycast(point);
    const float reach = input_.touchReach();
    if (hit.control || pointer == Input::kMouse || reach <= 0) return hit;
    // Rings of points round the finger, nearest first: the first control
    // found is the one its press meant.
    constexpr int kDirections = 12;
    for (float d : {reach / 3, reach * 2 / 3, reach}) {
        for (int k = 0; k < kDirections; ++k) {
            float a = 6.2831853f * static_cast<float>(k) / kDirections;
            UiHit near = raycast({point.x + d * std::cos(a), point.y + d * std::sin(a)});
            if (near.control) return near;
        }
    }
    return hit;
}

void Engine::dispatchPointer(const Input::PointerEvent& e) {
    UiHit hit = e.kind == Input::PointerEvent::Down ? pointerHit(e.position, e.pointer)
                                                    : raycast(e.position);
    Ref<Component> control = hit.control ? hit.control->ref() : Ref<Component>();
    const bool mouse = e.pointer == Input::kMouse;
    switch (e.kind) {
        case Input::PointerEvent::Move:
            if (mouse) hovered_ = control;
            dragMove(e);
            if (Selectable* held = pressedControl(e.pointer)) {
                held->onPointerDrag(e.position);
                held->pointerDrag.invoke(e.position);
            }
            break;
        case Input::PointerEvent::Down: {
            if (mouse) hovered_ = control;
            // A control follows the pointer that pressed it; a second
            // pointer landing on it takes nothing.
            if (hit.control && hit.control->heldBy >= 0 && hit.control->heldBy != e.pointer &&
                pressedControl(hit.control->heldBy) == hit.control) {
                pressed_.erase(e.pointer);
                break;
            }
            pressed_[e.pointer] = control;
            focus_.pointerPressed(hit.control, scenes_);
            drags_.erase(e.pointer);
            // A press in a list may become a drag of it, unless the control
            // follows drags itself.
            if (hit.scrollView && !(hit.control && hit.control->takesDrag()))
                drags_[e.pointer] = {hit.scrollView->getComponent<ScrollRect>()->ref(),
                                     e.position,
                                     e.position,
                                     time_.realtimeSinceStartup(),
                                     0,
                                     false};
            if (hit.control) hit.control->heldBy = e.pointer;
            if (hit.control && hit.control->interactable && hit.control->isActiveAndEnabled()) {
                hit.control->onPointerDown(e.position);
                hit.control->pointerDown.invoke();
            }
            break;
        }
        case Input::PointerEvent::Wheel:
            // The innermost scroll view under the pointer that can still move,
            // whether or not it has a graphic of its own there.
            for (Object* o = hit.scrollView; o; o = o->parent()) {
                auto* view = o->getComponent<ScrollRect>();
                if (view && view->isActiveAndEnabled() && view->scrollByWheel(e.notches)) break;
            }
            break;
        case Input::PointerEvent::Up: {
            if (auto d = drags_.find(e.pointer); d != drags_.end()) {
                dragMove(e);
                if (d->second.dragging)
                    if (auto* view = static_cast<ScrollRect*>(d->second.view.get())) {
                        // A pointer that stopped before it let go leaves the list still.
                        bool still = time_.realtimeSinceStartup() - d->second.lastTime > 0.1;
                        view->glide(still ? 0 : d->second.speed);
                    }
                drags_.erase(d);
            }
            Selectable* held = pressedControl(e.pointer);
            pressed_.erase(e.pointer);
            // A finger lifted with no control under it, near the one it
            // pressed, still clicks it.
            if (held && !hit.control && !mouse && input_.touchReach() > 0) {
                Rect r = layoutRect(held->object());
                float reach = input_.touchReach();
                if (Rect{r.x - reach, r.y - reach, r.w + 2 * reach, r.h + 2 * reach}.contains(
                        e.position))
                    hit.control = held;
            }
            // A release always reaches the control it began on, so nothing stays held.
            if (held) {
                if (held->heldBy == e.pointer) held->heldBy = -1;
                held->onPointerUp(e.position);
                held->pointerUp.invoke();
            }
            if (held && held == hit.control && hit.control->interactable &&
                hit.control->isActiveAndEnabled()) {
                Selectable* target = hit.control;
                guarded(target, "a click", [&] { target->onPointerClick(e.position); });
            }
            break;
        }
    }
}

void Engine::dragMove(const Input::PointerEvent& e) {
    auto it = drags_.find(e.pointer);
    if (it == drags_.end()) return;
    Drag& d = it->second;
    auto* view = static_cast<ScrollRect*>(d.view.get());
    if (!view) {
        drags_.erase(it);
        return;
    }
    const double now = time_.realtimeSinceStartup();
    if (!d.dragging) {
        Vec2 moved = e.position - d.start;
        if (std::hypot(moved.x, moved.y) <= kDragSlop) return;
        // Past the slop the press becomes a drag of the list: the control
        // it began on is let go and takes no click.
        d.dragging = true;
        if (Selectable* held = pressedControl(e.pointer)) {
            if (held->heldBy == e.pointer) held->heldBy = -1;
            held->onPointerUp(e.position);
            held->pointerUp.invoke();
        }
        pressed_.erase(e.pointer);
    }
    const float dy = e.position.y - d.last.y;
    view->dragBy(dy);
    const double dt = now - d.lastTime;
    if (dt > 0) {
        const auto instant = static_cast<float>(dy / dt);
        d.speed = 0.6f * instant + 0.4f * d.speed;
        d.lastTime = now;
    }
    d.last = e.position;
}

// ---- script helpers -------------------------------------------------------------

void Script::startRoutine(std::string name, Routine routine) {
    Engine::current().startRoutine(*this, std::move(name), std::move(routine));
}

bool Script::startRoutine(std::string_view name) {
    const OpInfo* op = classInfo().op(name);
    if (!op || !op->routine) {
        logError(std::string(typeName()) + " has no routine " + std::string(name));
        return false;
    }
    op->invoke(*this, {});
    return true;
}

void Script::stopRoutine(std::string_view name) {
    Engine::current().stopRoutine(*this, name);
}
void Script::stopAllRoutines() {
    Engine::current().stopAllRoutines(*this);
}
bool Script::isRoutineRunning(std::string_view name) const {
    return Engine::current().isRoutineRunning(*this, name);
}
void Script::schedule(std::string op, double delay) {
    Engine::current().schedule(*this, std::move(op), delay);
}
void Script::cancelScheduled(std::string_view op) {
    Engine::current().cancelScheduled(*this, op);
}

}  // namespace ll
