// Trigger and collision events: found by comparing contacts step by step,
// reported to the scripts of both objects with the other object and the
// speed of its body.
#include "physics/physics_fixture.h"

#include <algorithm>

using lltest::ContactProbe;
using lltest::PhysicsTest;

namespace {

// A 4 × 2 × 4 trigger volume on the ground and a ball 10 m before it.
const char* kZoneAndBall = R"([
  {"name": "Zone", "position": [0, 1, 0], "components": [
    {"type": "BoxCollider", "isTrigger": true, "size": [4, 2, 4]},
    {"type": "ContactProbe", "label": "zone"}]},
  {"name": "Ball", "tag": "Player", "position": [0, 1, -10], "components": [
    {"type": "Rigidbody", "useGravity": false},
    {"type": "SphereCollider", "radius": 0.5},
    {"type": "ContactProbe", "label": "ball"}]}
])";

// The kinds in order, runs of the same kind folded: {"enter", "stay", "exit"}.
std::vector<std::string> folded(std::vector<std::string> kinds) {
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
    return kinds;
}

}  // namespace

TEST_F(PhysicsTest, ABodyDrivingThroughAVolumeEntersStaysEveryStepAndLeaves) {
    load(kZoneAndBall);
    body("Ball")->setVelocity({0, 0, 5});
    frames(300);  // 5 s: the ball ends 15 m past the zone's centre
    using V = std::vector<std::string>;
    EXPECT_EQ(folded(kinds("zone")), (V{"enter", "stay", "exit"}));
    EXPECT_EQ(folded(kinds("ball")), (V{"enter", "stay", "exit"}));
    // Inside while |z| < 2.5: 5 m at 5 m/s, one stay for every step of that second.
    auto stays = records("zone", "stay");
    EXPECT_NEAR(static_cast<double>(stays.size()), 49, 2);
    for (std::size_t i = 1; i < stays.size(); ++i) EXPECT_EQ(stays[i].step, stays[i - 1].step + 1);
    EXPECT_EQ(records("zone", "enter").front().step + 1, stays.front().step);
    EXPECT_EQ(records("zone", "exit").front().step, stays.back().step + 1);
    for (auto& r : records("zone", "enter")) {
        EXPECT_EQ(r.other, "Ball");
        EXPECT_EQ(r.otherTag, "Player");
        EXPECT_NEAR(r.otherSpeed, 5.0f, 1e-3f);
    }
    EXPECT_EQ(records("ball", "enter").front().other, "Zone");
    EXPECT_EQ(records("ball", "enter").front().otherSpeed, 0.0f);  // the zone has no body
}

TEST_F(PhysicsTest, ABodyRestingInAVolumeStaysEveryStepAndComesToRest) {
    load(R"([
      {"name": "Floor", "position": [0, -0.5, 0], "components": [
        {"type": "BoxCollider", "size": [20, 1, 20]}]},
      {"name": "Zone", "position": [0, 1, 0], "components": [
        {"type": "BoxCollider", "isTrigger": true, "size": [4, 2, 4]},
        {"type": "ContactProbe", "label": "zone"}]},
      {"name": "Crate", "tag": "Player", "position": [0, 3, 0], "components": [
        {"type": "Rigidbody", "mass": 20},
        {"type": "BoxCollider", "size": [1, 1, 1]},
        {"type": "ContactProbe", "label": "crate"}]}
    ])");
    frames(240);  // 4 s
    using V = std::vector<std::string>;
    EXPECT_EQ(folded(kinds("zone")), (V{"enter", "stay"}));
    auto stays = records("zone", "stay");
    long long enteredAt = records("zone", "enter").front().step;
    EXPECT_EQ(static_cast<long long>(stays.size()), engine->physics().stepCount() - enteredAt);
    EXPECT_LT(stays.back().otherSpeed, 0.2f) << "at rest by the end";
    EXPECT_GT(stays.front().otherSpeed, 1.0f) << "still falling when it came in";
    EXPECT_NEAR(find("Crate")->transform().position.y, 0.5f, 0.02f);
    // Landing on the floor is one collision, however long the crate lies there.
    auto hits = records("crate", "hit");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].other, "Floor");
}

struct Removal {
    const char* name;
    const char* leaving;  // "zone" or "ball": the probe that takes itself away
    bool hide;
};

class RemovalInVolume : public PhysicsTest, public ::testing::WithParamInterface<Removal> {};

TEST_P(RemovalInVolume, LeavesNoExitAndNoFurtherEvents) {
    const Removal& p = GetParam();
    load(kZoneAndBall);
    auto* probe =
        find(std::string(p.leaving) == "zone" ? "Zone" : "Ball")->getComponent<ContactProbe>();
    probe->removeAfterStays = 10;
    probe->hideInstead = p.hide;
    find("Ball")->transform().position.z = -3;
    body("Ball")->setVelocity({0, 0, 1});  // slow: still deep inside after 10 stays
    frames(120);
    using V = std::vector<std::string>;
    for (const char* label : {"zone", "ball"}) {
        EXPECT_EQ(folded(kinds(label)), (V{"enter", "stay"})) << label;
        EXPECT_EQ(records(label, "stay").size(), 10u) << label;
    }
    if (!p.hide) return;
    // Shown again while they overlap: a new entry.
    find(std::string(p.leaving) == "zone" ? "Zone" : "Ball")->setActive(true);
    probe->removeAfterStays = 0;
    frames(3);
    EXPECT_EQ(folded(kinds("zone")), (V{"enter", "stay", "enter", "stay"}));
}

INSTANTIATE_TEST_SUITE_P(Physics, RemovalInVolume,
                         ::testing::Values(Removal{"ZoneRemoved", "zone", false},
                                           Removal{"ZoneHidden", "zone", true},
                                           Removal{"BodyRemoved", "ball", false},
                                           Removal{"BodyHidden", "ball", true}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(PhysicsTest, HittingATaggedPoleIsOneCollisionForBoth) {
    load(R"([
      {"name": "Pole", "tag": "GameOver", "position": [0, 1, 0], "components": [
        {"type": "CylinderCollider", "radius": 0.15, "height": 2},
        {"type": "ContactProbe", "label": "pole"}]},
      {"name": "Car", "tag": "Player", "position": [0, 1, -5], "components": [
        {"type": "Rigidbody", "mass": 1000, "useGravity": false},
        {"type": "BoxCollider", "size": [1.6, 1.2, 3.6]},
        {"type": "ContactProbe", "label": "car"}]}
    ])");
    body("Car")->setVelocity({0, 0, 3});
    frames(180);
    auto poleHits = records("pole", "hit");
    auto carHits = records("car", "hit");
    ASSERT_EQ(poleHits.size(), 1u);
    ASSERT_EQ(carHits.size(), 1u);
    EXPECT_EQ(poleHits[0].other, "Car");
    EXPECT_EQ(carHits[0].other, "Pole");
    EXPECT_EQ(carHits[0].otherTag, "GameOver");
    EXPECT_EQ(poleHits[0].step, carHits[0].step);
    // The pole stopped the car's front (1.8 m ahead of its centre) at the pole's face.
    EXPECT_LT(find("Car")->transform().position.z, -1.9f);
    EXPECT_LT(body("Car")->speed(), 0.5f);
    EXPECT_TRUE(kinds("pole").size() == 1 && kinds("car").size() == 1) << "no trigger events";
}

TEST_F(PhysicsTest, TimeScaleZeroFreezesBodiesAndEvents) {
    load(kZoneAndBall);
    body("Ball")->setVelocity({0, 0, 5});
    frames(120);  // 2 s: the ball is inside the zone
    ASSERT_FALSE(records("zone", "stay").empty());
    auto events = ContactProbe::log().size();
    long long steps = engine->physics().stepCount();
    ll::Vec3 at = find("Ball")->transform().position;
    engine->time().setTimeScale(0);
    frames(120);
    EXPECT_EQ(engine->physics().stepCount(), steps);
    EXPECT_EQ(ContactProbe::log().size(), events);
    EXPECT_EQ(find("Ball")->transform().position, at);
    EXPECT_NEAR(body("Ball")->speed(), 5.0f, 1e-3f);
    engine->time().setTimeScale(1);
    frames(6);
    EXPECT_EQ(engine->physics().stepCount(), steps + 5);
    EXPECT_GT(ContactProbe::log().size(), events);
    EXPECT_NEAR(find("Ball")->transform().position.z, at.z + 0.5f, 1e-3f);
}
