// The world's stepping: fixed steps, poses between objects and bodies, the
// collider shapes, and runs that repeat exactly.
#include "physics/physics_fixture.h"

#include "platform/core/base64.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/physics/world.h"
#include "players/common/driver.h"
#include "support/test_app.h"

#include <cmath>
#include <filesystem>

using lltest::PhysicsTest;

namespace {

// Crates and balls tumbling onto a floor and onto each other.
std::string pileScene(float nudge) {
    std::string objects = R"([{"name": "Floor", "position": [0, -0.5, 0], "components": [
        {"type": "BoxCollider", "size": [30, 1, 30]}]})";
    for (int i = 0; i < 12; ++i) {
        float x = static_cast<float>(i % 3) * 0.7f - 0.7f + (i == 5 ? nudge : 0.0f);
        float y = 1.0f + static_cast<float>(i) * 0.9f;
        float z = static_cast<float>((i * 7) % 5) * 0.3f - 0.6f;
        bool ball = i % 2 == 1;
        objects +=
            ",{\"name\": \"B" + std::to_string(i) + "\", \"position\": [" + std::to_string(x) +
            "," + std::to_string(y) + "," + std::to_string(z) + "], \"rotation\": [" +
            std::to_string(i * 17) + "," + std::to_string(i * 29) +
            ",0], \"components\": [{\"type\": \"Rigidbody\", \"mass\": " + std::to_string(1 + i) +
            "}," +
            (ball ? R"({"type": "SphereCollider", "radius": 0.4})"
                  : R"({"type": "BoxCollider", "size": [0.8, 0.6, 0.9]})") +
            "]}";
    }
    return objects + "]";
}

}  // namespace

TEST_F(PhysicsTest, TheSameSceneGivesTheSameStateStepForStep) {
    auto run = [&](float nudge) {
        load(pileScene(nudge));
        std::vector<std::uint64_t> hashes;
        for (int i = 0; i < 6; ++i) {
            frames(60);  // 50 steps
            hashes.push_back(engine->physics().stateHash());
        }
        EXPECT_EQ(engine->physics().stepCount(), 300);
        EXPECT_EQ(engine->physics().bodyCount(), 12u);
        return hashes;
    };
    auto first = run(0);
    // Shift the heap so nothing can lean on where objects happen to live.
    std::vector<std::unique_ptr<char[]>> ballast;
    for (int i = 0; i < 100; ++i) ballast.push_back(std::make_unique<char[]>(64 + i * 24));
    auto second = run(0);
    EXPECT_EQ(first, second);
    auto nudged = run(0.001f);
    EXPECT_NE(first.back(), nudged.back()) << "the hash does not see the bodies";
}

TEST_F(PhysicsTest, ObjectsFollowBodiesAndBodiesFollowScriptMoves) {
    load(R"([
      {"name": "Shelf", "position": [5, 1, 0], "components": [
        {"type": "BoxCollider", "size": [2, 0.2, 2]}]},
      {"name": "Ball", "position": [0, 10, 0], "components": [
        {"type": "Rigidbody"}, {"type": "SphereCollider", "radius": 0.25}]}
    ])");
    frames(60);  // 1 s of free fall: 4.9 m
    ll::Object* ball = find("Ball");
    EXPECT_NEAR(ball->transform().position.y, 10 - 0.5f * 9.81f * 1.0f, 0.1f);
    EXPECT_NEAR(body("Ball")->velocity().y, -9.81f, 0.05f);
    // A script puts the ball above the shelf, and the shelf 1 m higher: the
    // ball lands on the shelf where it now stands.
    ball->transform().position = {5, 4, 0};
    body("Ball")->setVelocity({0, 0, 0});
    find("Shelf")->transform().position.y = 2;
    frames(120);
    EXPECT_NEAR(ball->transform().position.x, 5, 0.01f);
    EXPECT_NEAR(ball->transform().position.y, 2 + 0.1f + 0.25f, 0.02f);
}

TEST_F(PhysicsTest, ALongFrameRunsACappedNumberOfSteps) {
    load(pileScene(0));
    frames(1);
    long long before = engine->physics().stepCount();
    frames(1, 1.0);  // a one-second stall
    EXPECT_EQ(engine->physics().stepCount(), before + ll::Engine::kMaxStepsPerFrame);
    frames(1, 1.0 / 60.0);  // the rest of the stall is not made up later
    EXPECT_LE(engine->physics().stepCount(), before + ll::Engine::kMaxStepsPerFrame + 1);
}

struct ShapeCase {
    const char* name;
    const char* collider;  // the target's components, JSON
    const char* extra;     // more object keys
    float top;             // height of the target's top at x = z = 0
};

class ColliderShapes : public PhysicsTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ColliderShapes, ABallComesToRestOnTop) {
    const ShapeCase& c = GetParam();
    load(std::string(R"([{"name": "Target")") + c.extra + R"(, "components": [)" + c.collider +
         R"(]}, {"name": "Ball", "position": [0, 3, 0], "components": [
            {"type": "Rigidbody"}, {"type": "SphereCollider", "radius": 0.25}]}])");
    frames(180);
    EXPECT_NEAR(find("Ball")->transform().position.y, c.top + 0.25f, 0.03f);
    EXPECT_LT(body("Ball")->speed(), 0.05f);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, ColliderShapes,
    ::testing::Values(
        ShapeCase{"Box", R"({"type": "BoxCollider", "size": [2, 1, 2]})", "", 0.5f},
        ShapeCase{"ScaledBox", R"({"type": "BoxCollider", "size": [1, 1, 1]})",
                  R"(, "scale": [3, 0.5, 3], "position": [0, 0.2, 0])", 0.45f},
        ShapeCase{"OffsetBox", R"({"type": "BoxCollider", "size": [2, 1, 2], "center": [0, 1, 0]})",
                  "", 1.5f},
        ShapeCase{"Sphere", R"({"type": "SphereCollider", "radius": 5})",
                  R"(, "position": [0, -4.5, 0])", 0.5f},
        ShapeCase{"CapsuleAlongX",
                  R"({"type": "CapsuleCollider", "radius": 0.5, "height": 3, "direction": 0})", "",
                  0.5f},
        ShapeCase{"Cylinder", R"({"type": "CylinderCollider", "radius": 1, "height": 1})", "",
                  0.5f},
        ShapeCase{"MeshBox", R"({"type": "MeshCollider", "mesh": "box"})",
                  R"(, "scale": [2, 1, 2])", 0.5f},
        ShapeCase{"MeshPlane", R"({"type": "MeshCollider", "mesh": "plane"})",
                  R"(, "scale": [4, 1, 4], "position": [0, 0.3, 0])", 0.3f},
        ShapeCase{"RotatedBox", R"({"type": "BoxCollider", "size": [2, 1, 4]})",
                  R"(, "rotation": [90, 0, 0])", 2.0f}),
    [](const auto& tc) { return std::string(tc.param.name); });

// A 4 m square floor in the x-z plane, under a node lifted 0.3 m.
std::string floorModel() {
    const float pos[] = {-2, 0, -2, 2, 0, -2, 2, 0, 2, -2, 0, 2};
    const std::uint16_t idx[] = {0, 2, 1, 0, 3, 2};
    std::string bytes(reinterpret_cast<const char*>(pos), sizeof pos);
    bytes.append(reinterpret_cast<const char*>(idx), sizeof idx);
    ll::Json j = {
        {"asset", {{"version", "2.0"}}},
        {"scene", 0},
        {"scenes", {{{"nodes", {0}}}}},
        {"nodes", {{{"name", "Floor"}, {"mesh", 0}, {"translation", {0, 0.3, 0}}}}},
        {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}}}, {"indices", 1}}}}}}},
        {"buffers",
         {{{"byteLength", bytes.size()},
           {"uri", "data:application/octet-stream;base64," + ll::base64Encode(bytes)}}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 48}},
          {{"buffer", 0}, {"byteOffset", 48}, {"byteLength", 12}}}},
        {"accessors",
         {{{"bufferView", 0},
           {"componentType", 5126},
           {"count", 4},
           {"type", "VEC3"},
           {"min", {-2, 0, -2}},
           {"max", {2, 0, 2}}},
          {{"bufferView", 1}, {"componentType", 5123}, {"count", 6}, {"type", "SCALAR"}}}},
    };
    return j.dump();
}

TEST_F(PhysicsTest, AMeshColliderTakesItsTrianglesFromAModel) {
    std::filesystem::create_directories(dir.path() + "/models");
    ll::writeFileAtomically(dir.path() + "/models/floor.gltf", floorModel());
    load(R"([{"name": "Yard", "position": [0, 1, 0], "components": [
        {"type": "MeshCollider", "model": "models/floor.gltf"}]},
      {"name": "Ball", "position": [1, 3, 1], "components": [
        {"type": "Rigidbody"}, {"type": "SphereCollider", "radius": 0.25}]}])");
    frames(120);
    EXPECT_NEAR(find("Ball")->transform().position.y, 1 + 0.3f + 0.25f, 0.02f);
}

TEST_F(PhysicsTest, AMeshColliderWithoutItsModelSaysWhichModel) {
    ll::log().clear();
    load(R"([{"name": "Kerb", "components": [
      {"type": "MeshCollider", "model": "models/missing.gltf"}]}])");
    frames(2);
    bool named = false;
    for (auto& l : ll::log().linesSince(0))
        if (l.level == ll::LogLevel::Error && l.text.find("Kerb") != std::string::npos &&
            l.text.find("models/missing.gltf") != std::string::npos)
            named = true;
    EXPECT_TRUE(named);
    EXPECT_EQ(engine->physics().colliderCount(), 1u);  // known, but left out of the world
}

TEST_F(PhysicsTest, TheDriverPlacesABodyWithAVelocityAndReadsItBack) {
    load(R"([{"name": "Ball", "position": [0, 5, 0], "components": [
        {"type": "Rigidbody", "useGravity": false}, {"type": "SphereCollider", "radius": 0.25}]},
      {"name": "Post", "components": [{"type": "BoxCollider"}]}])");
    ll::Driver driver(*engine);
    auto ok = driver.handle({{"cmd", "place"},
                             {"path", "Ball"},
                             {"position", {10, 1, -4}},
                             {"rotation", {0, 90, 0}},
                             {"velocity", {0, 0, 2}}});
    ASSERT_TRUE(ok["ok"].get<bool>()) << ok.dump();
    driver.handle({{"cmd", "step"}, {"frames", 60}});  // 50 steps, 1 s
    auto got = driver.handle({{"cmd", "get"}, {"path", "Ball"}});
    EXPECT_NEAR(got["position"][0].get<float>(), 10, 1e-3);
    EXPECT_NEAR(got["position"][2].get<float>(), -2, 1e-3);
    EXPECT_NEAR(got["rotation"][1].get<float>(), 90, 1e-3);
    EXPECT_NEAR(got["velocity"][2].get<float>(), 2, 1e-3);
    EXPECT_NEAR(got["speed"].get<float>(), 2, 1e-3);
    // Scenery can be placed, but has no velocity to take.
    auto bad = driver.handle(
        {{"cmd", "place"}, {"path", "Post"}, {"position", {1, 0, 0}}, {"velocity", {1, 0, 0}}});
    EXPECT_FALSE(bad["ok"].get<bool>());
    EXPECT_NE(bad["error"].get<std::string>().find("Rigidbody"), std::string::npos);
    auto malformed = driver.handle({{"cmd", "place"}, {"path", "Ball"}, {"position", {1, 2}}});
    EXPECT_FALSE(malformed["ok"].get<bool>());
    EXPECT_FALSE(driver.handle({{"cmd", "get"}, {"path", "Post"}}).contains("speed"));
}

// 1000 boxes in one place once took 1.8 GB (and 5000 all the memory there
// was): Bullet keeps a pair, an algorithm and a manifold for each pair of
// overlapping colliders. The world keeps at most its cap of pairs.
TEST_F(PhysicsTest, OverlappingPairsAreCappedWithOneErrorLine) {
    std::string objects = "[";
    for (int i = 0; i < 1000; ++i)
        objects += std::string(i ? "," : "") + "{\"name\": \"C" + std::to_string(i) +
                   "\", \"position\": [0, " + std::to_string(1 + (i % 10) * 0.01) +
                   ", 0], \"components\": [{\"type\": \"Rigidbody\"}, {\"type\": \"BoxCollider\"}]}";
    ll::log().clear();
    load(objects + "]");
    frames(6);
    EXPECT_LE(engine->physics().overlappingPairs(),
              static_cast<std::size_t>(ll::PhysicsWorld::kMaxOverlappingPairs));
    EXPECT_TRUE(engine->physics().pairsCapped());
    int lines = 0;
    for (auto& l : ll::log().linesSince(0))
        if (l.text.find("pairs of colliders overlap") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 1);
}

// The app's own scenes stay far below the cap.
TEST(PairCap, TheShippedScenesAreFarBelowIt) {
    for (const char* scene : {"TestGround", "Town3D"}) {
        SCOPED_TRACE(scene);
        lltest::TestApp app(lltest::AppOptions{.memoryPrefs = true, .firstScene = scene});
        app.step(10);
        EXPECT_LT(app.engine->physics().overlappingPairs(), 2000u);
        EXPECT_FALSE(app.engine->physics().pairsCapped());
    }
}
