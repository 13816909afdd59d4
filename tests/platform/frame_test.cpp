// The frame loop, routines and handles, on small scenes built in the test.
#include "platform/app/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene_loader.h"
#include "platform/core/script.h"
#include "support/test_app.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> gTrace;

class Probe : public ll::Script {
  public:
    std::string label = "p";
    void onCreate() override { gTrace.push_back(label + ".create"); }
    void onStart() override { gTrace.push_back(label + ".start"); }
    void onUpdate() override {
        if (traceUpdates) gTrace.push_back(label + ".update");
    }
    void onLateUpdate() override {
        if (traceUpdates) gTrace.push_back(label + ".late");
    }
    void onFixedUpdate() override { ++fixedSteps; }
    void Mark() { gTrace.push_back(label + ".mark"); }
    ll::Routine Waiter() {
        gTrace.push_back(label + ".waiter-begin");
        co_await ll::wait(1.0);
        gTrace.push_back(label + ".waiter-end");
    }
    ll::Routine Counter() {
        for (;;) {
            ++ticks;
            co_await ll::nextFrame();
        }
    }
    bool traceUpdates = false;
    int fixedSteps = 0;
    int ticks = 0;
    static void bind(ll::ClassBuilder<Probe>& b) {
        b.field("label", &Probe::label)
            .op("Mark", &Probe::Mark)
            .routine("Waiter", &Probe::Waiter)
            .routine("Counter", &Probe::Counter);
    }
};

class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static bool registered = false;
        if (!registered) {
            ll::registerClass<Probe>("Probe");
            registered = true;
        }
    }
    // Writes the scene as the asset folder's only scene file and starts an
    // engine on it, so scene changes go through the real loader.
    void load(const std::string& text) {
        std::filesystem::create_directories(dir.path() + "/scenes");
        ll::writeFileAtomically(dir.path() + "/scenes/Test.json", text);
        ll::EngineOptions o;
        o.dataDir = dir.path();
        o.prefsFile = ":memory:";
        o.assetDir = dir.path();
        engine.reset();
        engine = std::make_unique<ll::Engine>(std::move(o));
        gTrace.clear();
        ASSERT_TRUE(engine->start("Test"));
    }
    Probe* probe(const std::string& path) {
        return engine->scenes().findPath(path)->getComponent<Probe>();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(1.0 / 60.0);
    }
    lltest::TempDir dir;
    std::unique_ptr<ll::Engine> engine;
};

const char* kTwo = R"({"objects":[
  {"name":"A","components":[{"type":"Probe","label":"a"}]},
  {"name":"B","components":[{"type":"Probe","label":"b"}],
   "children":[{"name":"Hidden","active":false,"components":[{"type":"Probe","label":"h"}]}]}]})";

}  // namespace

TEST_F(FrameTest, EveryCreateRunsBeforeAnyStartAndHiddenObjectsWait) {
    load(kTwo);
    EXPECT_EQ(gTrace, (std::vector<std::string>{"a.create", "b.create", "a.start", "b.start"}));
    gTrace.clear();
    engine->scenes().findPath("B/Hidden")->setActive(true);
    probe("A")->traceUpdates = true;
    frames(1);
    // Shown during the frame's input phase: created and started before the frame's updates.
    EXPECT_EQ(gTrace, (std::vector<std::string>{"h.create", "h.start", "a.update", "a.late"}));
}

// Frames with nothing new skip the lifecycle walk; an edit made between
// frames, long after the scene settled, still gets its hooks.
TEST_F(FrameTest, EditsAfterQuietFramesStillRunTheirHooks) {
    load(kTwo);
    frames(5);
    gTrace.clear();
    auto added = engine->scenes().findPath("A")->addChild("Added");
    auto p = std::make_shared<Probe>();
    p->label = "n";
    added->addComponent(p);
    frames(1);
    EXPECT_EQ(gTrace, (std::vector<std::string>{"n.create", "n.start"}));
    frames(5);
    gTrace.clear();
    engine->scenes().findPath("B/Hidden")->setActive(true);
    frames(1);
    EXPECT_EQ(gTrace, (std::vector<std::string>{"h.create", "h.start"}));
}

TEST_F(FrameTest, WaitsCountGameTimeAndResumeAfterUpdates) {
    load(kTwo);
    Probe* a = probe("A");
    a->startRoutine("Waiter", a->Waiter());
    EXPECT_EQ(gTrace.back(), "a.waiter-begin");
    gTrace.clear();
    frames(59);
    EXPECT_TRUE(gTrace.empty());
    engine->time().setTimeScale(0);
    frames(120);  // frozen: the wait stands still, updates still run
    EXPECT_TRUE(gTrace.empty());
    EXPECT_EQ(a->fixedSteps, 49);  // 59 frames of 1/60 s at 0.02 s a step, none while frozen
    engine->time().setTimeScale(1);
    a->traceUpdates = true;
    frames(1);
    EXPECT_EQ(gTrace, (std::vector<std::string>{"a.update", "a.waiter-end", "a.late"}));
}

TEST_F(FrameTest, RoutinesStopByNameAndEndWithTheirObject) {
    load(kTwo);
    Probe* a = probe("A");
    Probe* b = probe("B");
    ASSERT_TRUE(a->startRoutine("Counter"));
    b->startRoutine("Counter", b->Counter());
    frames(3);
    EXPECT_EQ(a->ticks, 4);  // once at start, then once a frame
    a->stopRoutine("Counter");
    EXPECT_FALSE(a->isRoutineRunning("Counter"));
    frames(2);
    EXPECT_EQ(a->ticks, 4);
    // Hiding the object ends its routines; showing it again does not revive them.
    engine->scenes().findPath("B")->setActive(false);
    frames(1);
    engine->scenes().findPath("B")->setActive(true);
    int seen = b->ticks;
    frames(3);
    EXPECT_EQ(b->ticks, seen);
}

TEST_F(FrameTest, HandlesReadAsGoneAfterRemovalAndScheduledStepsDoNotRun) {
    load(kTwo);
    Probe* b = probe("B");
    ll::Ref<Probe> ref = b->selfRef<Probe>();
    ll::Ref<ll::Object> obj = b->object().ref();
    b->schedule("Mark", 0.5);
    b->startRoutine("Counter", b->Counter());
    b->object().destroy();
    EXPECT_TRUE(ref);  // removal waits for the end of the frame
    frames(1);
    EXPECT_FALSE(ref);
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_EQ(obj.get(), nullptr);
    frames(60);
    EXPECT_TRUE(std::find(gTrace.begin(), gTrace.end(), "b.mark") == gTrace.end());
}

TEST_F(FrameTest, ScheduledStepsRunByNameAfterTheirDelay) {
    load(kTwo);
    Probe* a = probe("A");
    a->schedule("Mark", 0.2);
    frames(11);
    EXPECT_TRUE(gTrace.empty() || gTrace.back() != "a.mark");
    frames(2);
    EXPECT_EQ(gTrace.back(), "a.mark");
    EXPECT_EQ(std::count(gTrace.begin(), gTrace.end(), "a.mark"), 1);
}

TEST_F(FrameTest, SceneChangesTakeEffectAtTheEndOfTheFrame) {
    load(kTwo);
    ll::Ref<Probe> a = probe("A")->selfRef<Probe>();
    engine->scenes().load("Test");
    EXPECT_TRUE(a);
    frames(1);
    EXPECT_FALSE(a);  // a new scene with new objects
    EXPECT_NE(probe("A"), nullptr);
    // A background load keeps the old scene for one more frame.
    a = probe("A")->selfRef<Probe>();
    engine->scenes().loadInBackground("Test");
    frames(1);
    EXPECT_TRUE(a);
    frames(1);
    EXPECT_FALSE(a);
}

TEST_F(FrameTest, SurvivorsOutliveSceneLoads) {
    load(kTwo);
    ll::Ref<Probe> a = probe("A")->selfRef<Probe>();
    engine->scenes().dontDestroyOnLoad(a->object());
    engine->scenes().load("Test");
    frames(1);
    EXPECT_TRUE(a);
    EXPECT_EQ(a->object().path(), "A");
    // The new scene's own A is found first by path; the survivor is still reachable by search.
    EXPECT_EQ(engine->scenes().findAll("A").size(), 2u);
}
