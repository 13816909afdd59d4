#include "physics/physics_fixture.h"

#include "platform/core/files.h"
#include "registry/AppScripts.h"

#include <filesystem>

namespace lltest {

std::vector<ContactRecord>& ContactProbe::log() {
    static std::vector<ContactRecord> records;
    return records;
}

void ContactProbe::record(const char* kind, ll::Object& o) {
    log().push_back(
        {label, kind, o.name(), o.tag(), ll::attachedBodySpeed(o), ll::physics().stepCount()});
}

void ContactProbe::onTriggerStay(ll::Object& o) {
    record("stay", o);
    if (removeAfterStays > 0 && ++stays_ == removeAfterStays) {
        if (hideInstead)
            object().setActive(false);
        else
            object().destroy();
    }
}

void PhysicsTest::SetUp() {
    static bool registered = false;
    if (!registered) {
        registerAppScripts();
        ll::registerClass<ContactProbe>("ContactProbe");
        registered = true;
    }
    ContactProbe::log().clear();
}

void PhysicsTest::load(const std::string& objects) {
    std::filesystem::create_directories(dir.path() + "/scenes");
    ll::writeFileAtomically(dir.path() + "/scenes/Test.json", "{\"objects\": " + objects + "}");
    ll::EngineOptions o;
    o.dataDir = dir.path();
    o.prefsFile = ":memory:";
    o.assetDir = dir.path();
    engine.reset();
    engine = std::make_unique<ll::Engine>(std::move(o));
    ASSERT_TRUE(engine->start("Test"));
}

void PhysicsTest::frames(int n, double dt) {
    for (int i = 0; i < n; ++i) engine->frame(dt);
}

ll::Object* PhysicsTest::find(const std::string& path) {
    ll::Object* o = engine->scenes().findPath(path);
    EXPECT_NE(o, nullptr) << path;
    return o;
}

ll::Rigidbody* PhysicsTest::body(const std::string& path) {
    ll::Object* o = find(path);
    return o ? o->getComponent<ll::Rigidbody>() : nullptr;
}

std::vector<std::string> PhysicsTest::kinds(const std::string& label) {
    std::vector<std::string> out;
    for (auto& r : ContactProbe::log())
        if (r.receiver == label) out.push_back(r.kind);
    return out;
}

std::vector<ContactRecord> PhysicsTest::records(const std::string& label, const std::string& kind) {
    std::vector<ContactRecord> out;
    for (auto& r : ContactProbe::log())
        if (r.receiver == label && r.kind == kind) out.push_back(r);
    return out;
}

}  // namespace lltest
