// Small physics scenes written in the test, loaded through the real scene
// loader into a real engine, and a probe script that records the contact
// events it receives.
#pragma once

#include "platform/app/engine.h"
#include "platform/core/script.h"
#include "platform/physics/physics.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace lltest {

struct ContactRecord {
    std::string receiver;  // the probe's label
    std::string kind;      // enter, stay, exit, hit
    std::string other;     // the other object's name
    std::string otherTag;
    float otherSpeed = 0;  // of the other object's body
    long long step = 0;
};

// Records every contact event of its object. With `removeAfterStays` > 0 it
// removes (or with `hideInstead` hides) its own object on that stay.
class ContactProbe : public ll::Script {
  public:
    std::string label = "probe";
    int removeAfterStays = 0;
    bool hideInstead = false;
    void onTriggerEnter(ll::Object& o) override { record("enter", o); }
    void onTriggerStay(ll::Object& o) override;
    void onTriggerExit(ll::Object& o) override { record("exit", o); }
    void onCollisionEnter(ll::Object& o) override { record("hit", o); }
    static void bind(ll::ClassBuilder<ContactProbe>& b) {
        b.field("label", &ContactProbe::label)
            .field("removeAfterStays", &ContactProbe::removeAfterStays)
            .field("hideInstead", &ContactProbe::hideInstead);
    }
    static std::vector<ContactRecord>& log();

  private:
    void record(const char* kind, ll::Object& o);
    int stays_ = 0;
};

class PhysicsTest : public ::testing::Test {
  protected:
    void SetUp() override;
    // Writes the scene (objects only: "[{...}, ...]") and starts an engine on it.
    void load(const std::string& objects);
    void frames(int n, double dt = 1.0 / 60.0);
    ll::Object* find(const std::string& path);
    ll::Rigidbody* body(const std::string& path);
    // The kinds ("enter", "stay" ...) the probe with this label saw, in order.
    std::vector<std::string> kinds(const std::string& label);
    std::vector<ContactRecord> records(const std::string& label, const std::string& kind);

    TempDir dir;
    std::unique_ptr<ll::Engine> engine;
};

}  // namespace lltest
