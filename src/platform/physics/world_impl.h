// Inside the physics world: the Bullet objects behind the components. Only
// the physics and vehicle implementations include this header; scripts see
// physics.h and world.h.
//
// The world owns every Bullet object. Components hold no ownership: the
// world keeps weak handles to them, and a component that is gone, hidden or
// disabled is taken out (with whatever depends on it) before the next step.
#pragma once

#include "platform/core/object.h"
#include "platform/physics/physics.h"
#include "platform/physics/world.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ll {

inline btVector3 toBt(Vec3 v) {
    return {v.x, v.y, v.z};
}
inline Vec3 fromBt(const btVector3& v) {
    return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
}
inline btQuaternion toBt(Quat q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quat fromBt(const btQuaternion& q) {
    return {static_cast<float>(q.x()), static_cast<float>(q.y()), static_cast<float>(q.z()),
            static_cast<float>(q.w())};
}
inline btTransform toBt(const Pose& p) {
    return btTransform(toBt(p.rotation), toBt(p.position));
}
inline Pose fromBt(const btTransform& t) {
    return {fromBt(t.getOrigin()), fromBt(t.getRotation())};
}

// Remembers an object's local transforms up to its root, to notice a script
// moving it or any of its parents.
class TransformWatch {
  public:
    bool changed(const Object& o) const;
    void remember(const Object& o);

  private:
    struct Link {
        const Object* object;
        Transform t;
    };
    std::vector<Link> chain_;
};

// Collision groups: static scenery only meets moving bodies; triggers meet
// bodies, never scenery or other triggers.
enum : int {
    kGroupDynamic = 1,
    kGroupStatic = 2,
    kGroupKinematic = 4,
    kGroupTrigger = 8,
};

struct BodyRec;

struct ColliderRec {
    Ref<Collider> ref;
    const Collider* raw = nullptr;  // identity only
    std::uint64_t seq = 0;          // order of joining, for determinism
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleMesh> mesh;
    std::unique_ptr<btCollisionObject> object;  // scenery or trigger; empty for a body's part
    BodyRec* owner = nullptr;                   // the body it belongs to, if any
    bool part = false;                          // a piece of its owner's compound shape
    Vec3 builtScale{1, 1, 1};
    TransformWatch watch;
};

struct BodyRec {
    Ref<Rigidbody> ref;
    const Rigidbody* raw = nullptr;
    std::uint64_t seq = 0;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btEmptyShape> empty;
    std::unique_ptr<btDefaultMotionState> motion;
    std::vector<ColliderRec*> parts;  // in compound child order
    bool kinematic = false;
    bool rebuild = false;
    Vec3 comOffset{};  // centre of mass in the object's space, scaled
    TransformWatch watch;
};

struct ActionRec {
    Ref<Component> owner;
    BodyRec* body = nullptr;
    std::shared_ptr<btActionInterface> action;
};

enum class ContactKind { TriggerEnter, TriggerStay, TriggerExit, CollisionEnter };

struct ContactEvent {
    ContactKind kind;
    Ref<Collider> a, b;
};

struct WorldImpl {
    WorldImpl();
    ~WorldImpl();

    // Brings the Bullet side up to date with the components.
    void sync();
    void rebuild();
    void writeBack();
    void findContacts();

    // For the vehicle kit: the Bullet body of a component (after a sync),
    // and actions that live while their owner does. Actions run before
    // each step (not inside Bullet's own action pass).
    btRigidBody* bulletBody(const Rigidbody& rb);
    std::weak_ptr<btActionInterface> attachAction(Component& owner, const Rigidbody& body,
                                                  std::shared_ptr<btActionInterface> action);
    // Triggers and the given body's colliders are not hit by queries.
    static bool isQueryable(const btCollisionObject* o, const btCollisionObject* ignore);

    BodyRec* bodyOf(const Object& o);
    ColliderRec* colliderAt(const btCollisionObject* o, int childIndex);
    void removeCollider(ColliderRec* c);
    void removeBody(BodyRec* b);
    void place(ColliderRec* c, BodyRec* owner);
    void rebuildBody(BodyRec* b);
    bool buildShape(ColliderRec& c, Vec3 scale);
    void dropPairs(std::uint64_t seq);

    // Pairs of colliders whose bounds overlap are kept up to a cap: each
    // costs Bullet a pair, an algorithm and a manifold (1000 boxes in one
    // place once took 1.8 GB). Past the cap new pairs are left out of the
    // world, with one error line.
    struct PairCap : btOverlapFilterCallback {
        btOverlappingPairCache* cache = nullptr;
        bool capped = false;
        bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
    };
    PairCap pairCap;
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;

    std::vector<std::unique_ptr<BodyRec>> bodies;
    std::vector<std::unique_ptr<ColliderRec>> colliders;
    std::vector<ActionRec> actions;
    std::unordered_map<const Component*, BodyRec*> bodyIndex;
    std::unordered_map<const Component*, ColliderRec*> colliderIndex;
    std::vector<Ref<Component>> joining;
    bool dirty = true;
    std::uint64_t nextSeq = 1;
    long long steps = 0;

    // Pairs touching after the last step, keyed by the two colliders' seq.
    struct PairState {
        Ref<Collider> a, b;
        bool trigger = false;
    };
    std::map<std::pair<std::uint64_t, std::uint64_t>, PairState> touching;
    std::vector<ContactEvent> events;
};

}  // namespace ll
