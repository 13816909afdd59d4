// The physics world of one engine, on Bullet (kept behind this header).
//
// The engine calls step() once per due fixed step, after the step hooks,
// and dispatchEvents() right after it. Every player has one, headless
// included. Queries (raycast, sphereCast) see the world as the last step
// left it.
#pragma once

#include "platform/core/math.h"

#include <cstdint>
#include <memory>

namespace ll {

class Object;
class Component;
struct WorldImpl;

struct RaycastHit {
    Object* object = nullptr;  // the collider's object
    Vec3 point{};
    Vec3 normal{};
    float distance = 0;
};

class PhysicsWorld {
  public:
    static constexpr float kGravity = -9.81f;
    // Pairs of colliders whose bounds overlap that the world keeps at once;
    // a level has a few hundred. Past it, new pairs do not meet (logged once).
    static constexpr int kMaxOverlappingPairs = 20000;

    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Poses moved by scripts go to the bodies, the world steps, objects
    // follow their bodies, and this step's contacts are compared with the
    // last step's.
    void step(float dt);
    // Calls the trigger and collision hooks found by the last step.
    void dispatchEvents();

    // The first solid collider on the segment; triggers and the colliders of
    // `ignoreBody` (a body's object) are passed through.
    bool raycast(Vec3 from, Vec3 to, RaycastHit* hit = nullptr, const Object* ignoreBody = nullptr);
    // The same for a sphere swept along the segment.
    bool sphereCast(Vec3 from, Vec3 to, float radius, RaycastHit* hit = nullptr,
                    const Object* ignoreBody = nullptr);

    // A hash of every body's position, rotation and velocities, in the order
    // the bodies joined the world: equal runs give equal hashes.
    std::uint64_t stateHash();
    std::size_t bodyCount();
    std::size_t colliderCount();
    // Pairs of colliders whose bounds overlap now, and whether the cap was met.
    std::size_t overlappingPairs();
    bool pairsCapped() const;
    long long stepCount() const;

    // Called by the physics components when they join or leave the world.
    void changed(Component& c);

    WorldImpl& impl() { return *impl_; }

  private:
    std::unique_ptr<WorldImpl> impl_;
};

PhysicsWorld& physics();

}  // namespace ll
