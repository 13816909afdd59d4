#include "platform/physics/world_impl.h"

#include "platform/core/log.h"
#include "platform/physics/mesh_source.h"

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>

#include <algorithm>
#include <cstring>

namespace ll {

namespace {

// A solid contact counts from this depth of approach on; a trigger only once
// the shapes overlap. Contacts then last while Bullet keeps the pair's
// manifold points, a few centimetres of separation, so a resting contact
// does not flicker in and out.
constexpr float kSolidTouch = 0.005f;
constexpr float kTriggerTouch = 0.0f;

bool live(const Component* c) {
    return c && c->isActiveAndEnabled();
}

Pose offset(const Pose& p, Vec3 local) {
    return {p(local), p.rotation};
}

Pose colliderPose(const Collider& c) {
    const Object& o = c.object();
    return offset(worldPose(o), scaled(worldScale(o), c.center));
}

Vec3 absScale(Vec3 s) {
    return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

// Calls `hook` on every started, live component of the object.
template <class F>
void eachReceiver(Object& o, F&& hook) {
    std::vector<Ref<Component>> comps;
    for (auto& c : o.components()) comps.push_back(c->ref());
    for (auto& r : comps) {
        Component* c = r.get();
        if (c && c->started() && c->isActiveAndEnabled()) hook(*c);
    }
}

void deliver(Collider& self, Object& other, ContactKind kind) {
    Object* targets[2] = {&self.object(), nullptr};
    if (Rigidbody* rb = self.attachedRigidbody(); rb && &rb->object() != &self.object())
        targets[1] = &rb->object();
    Ref<Object> otherRef = other.ref();
    for (Object* t : targets) {
        if (!t) continue;
        eachReceiver(*t, [&](Component& c) {
            Object* o = otherRef.get();
            if (!o) return;
            switch (kind) {
                case ContactKind::TriggerEnter:
                    c.onTriggerEnter(*o);
                    break;
                case ContactKind::TriggerStay:
                    c.onTriggerStay(*o);
                    break;
                case ContactKind::TriggerExit:
                    c.onTriggerExit(*o);
                    break;
                case ContactKind::CollisionEnter:
                    c.onCollisionEnter(*o);
                    break;
            }
        });
    }
}

struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    RayCallback(const btVector3& from, const btVector3& to, const btCollisionObject* ignore)
        : ClosestRayResultCallback(from, to), ignore_(ignore) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return WorldImpl::isQueryable(o, ignore_) &&
               ClosestRayResultCallback::needsCollision(proxy);
    }
    const btCollisionObject* ignore_;
};

struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    SweepCallback(const btVector3& from, const btVector3& to, const btCollisionObject* ignore)
        : ClosestConvexResultCallback(from, to), ignore_(ignore) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return WorldImpl::isQueryable(o, ignore_) &&
               ClosestConvexResultCallback::needsCollision(proxy);
    }
    const btCollisionObject* ignore_;
};

enum : int { kUserCollider = 1, kUserBody = 2 };

}  // namespace

// ---- TransformWatch -----------------------------------------------------------

bool TransformWatch::changed(const Object& o) const {
    std::size_t i = 0;
    for (const Object* cur = &o; cur; cur = cur->parent(), ++i) {
        if (i >= chain_.size() || chain_[i].object != cur) return true;
        const Transform& t = cur->transform();
        const Transform& s = chain_[i].t;
        if (!(t.position == s.position && t.rotation == s.rotation && t.scale == s.scale))
            return true;
    }
    return i != chain_.size();
}

void TransformWatch::remember(const Object& o) {
    chain_.clear();
    for (const Object* cur = &o; cur; cur = cur->parent())
        chain_.push_back({cur, cur->transform()});
}

// ---- WorldImpl ----------------------------------------------------------------

namespace {
constexpr int kPoolSize = 256;
}  // namespace

bool WorldImpl::PairCap::needBroadphaseCollision(btBroadphaseProxy* a,
                                                 btBroadphaseProxy* b) const {
    bool wanted = (a->m_collisionFilterGroup & b->m_collisionFilterMask) != 0 &&
                  (b->m_collisionFilterGroup & a->m_collisionFilterMask) != 0;
    if (!wanted) return false;
    if (cache && cache->getNumOverlappingPairs() >= PhysicsWorld::kMaxOverlappingPairs) {
        if (!capped)
            logError("Physics: more than " + std::to_string(PhysicsWorld::kMaxOverlappingPairs) +
                     " pairs of colliders overlap; the rest do not meet (too many bodies in one "
                     "place)");
        const_cast<PairCap*>(this)->capped = true;
        return false;
    }
    return true;
}

WorldImpl::WorldImpl() {
    // Bullet's default pools hold 4096 contact manifolds and as many pair
    // algorithms (about 4 MB, made up front); a level has a few dozen pairs
    // touching at once. Past a pool's end Bullet allocates one by one, so
    // the smaller pools only cost a busier world a few allocations.
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = kPoolSize;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = kPoolSize;
    config = std::make_unique<btDefaultCollisionConfiguration>(pools);
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(),
                                                      solver.get(), config.get());
    world->setGravity({0, PhysicsWorld::kGravity, 0});
    pairCap.cache = world->getPairCache();
    pairCap.cache->setOverlapFilterCallback(&pairCap);
    // Scenery and triggers are moved (and their bounds updated) by sync() only.
    world->setForceUpdateAllAabbs(false);
}

WorldImpl::~WorldImpl() {
    actions.clear();
    for (auto& b : bodies) {
        if (b->body->isInWorld()) world->removeRigidBody(b->body.get());
        if (Rigidbody* rb = b->ref.get()) {
            rb->velocity_ = fromBt(b->body->getLinearVelocity());
            rb->angularVelocity_ = fromBt(b->body->getAngularVelocity());
            rb->body_ = nullptr;
        }
    }
    for (auto& c : colliders)
        if (c->object) world->removeCollisionObject(c->object.get());
    colliders.clear();
    bodies.clear();
}

bool WorldImpl::isQueryable(const btCollisionObject* o, const btCollisionObject* ignore) {
    if (o == ignore) return false;
    return (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) == 0;
}

BodyRec* WorldImpl::bodyOf(const Object& o) {
    for (const Object* p = &o; p; p = p->parent()) {
        for (auto& c : p->components()) {
            if (auto it = bodyIndex.find(c.get()); it != bodyIndex.end()) return it->second;
        }
    }
    return nullptr;
}

ColliderRec* WorldImpl::colliderAt(const btCollisionObject* o, int childIndex) {
    if (o->getUserIndex() == kUserCollider) return static_cast<ColliderRec*>(o->getUserPointer());
    if (o->getUserIndex() != kUserBody) return nullptr;
    auto* b = static_cast<BodyRec*>(o->getUserPointer());
    if (b->parts.size() == 1) return b->parts.front();
    if (childIndex >= 0 && static_cast<std::size_t>(childIndex) < b->parts.size())
        return b->parts[static_cast<std::size_t>(childIndex)];
    return nullptr;
}

void WorldImpl::dropPairs(std::uint64_t seq) {
    std::erase_if(touching, [seq](const auto& kv) {
        return kv.first.first == seq || kv.first.second == seq;
    });
}

bool WorldImpl::buildShape(ColliderRec& c, Vec3 scale) {
    const Collider* col = c.ref.get();
    if (!col) return false;
    Vec3 s = absScale(scale);
    auto atLeast = [](float v) { return std::max(v, 0.001f); };
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleMesh> mesh;
    auto axisPick = [](int dir, Vec3 v) { return dir == 0 ? v.x : dir == 2 ? v.z : v.y; };
    auto sideMax = [](int dir, Vec3 v) {
        return dir == 0 ? std::max(v.y, v.z) : dir == 2 ? std::max(v.x, v.y) : std::max(v.x, v.z);
    };
    switch (col->shape()) {
        case ColliderShape::Box: {
            Vec3 h = scaled(absScale(static_cast<const BoxCollider*>(col)->size), s) * 0.5f;
            shape =
                std::make_unique<btBoxShape>(btVector3(atLeast(h.x), atLeast(h.y), atLeast(h.z)));
            break;
        }
        case ColliderShape::Sphere: {
            float r = std::fabs(static_cast<const SphereCollider*>(col)->radius) *
                      std::max({s.x, s.y, s.z});
            shape = std::make_unique<btSphereShape>(atLeast(r));
            break;
        }
        case ColliderShape::Capsule: {
            auto* cc = static_cast<const CapsuleCollider*>(col);
            float r = atLeast(std::fabs(cc->radius) * sideMax(cc->direction, s));
            float h = std::max(std::fabs(cc->height) * axisPick(cc->direction, s) - 2 * r, 0.0f);
            if (cc->direction == 0)
                shape = std::make_unique<btCapsuleShapeX>(r, h);
            else if (cc->direction == 2)
                shape = std::make_unique<btCapsuleShapeZ>(r, h);
            else
                shape = std::make_unique<btCapsuleShape>(r, h);
            break;
        }
        case ColliderShape::Cylinder: {
            auto* cc = static_cast<const CylinderCollider*>(col);
            float r = atLeast(std::fabs(cc->radius) * sideMax(cc->direction, s));
            float h = atLeast(std::fabs(cc->height) * axisPick(cc->direction, s) * 0.5f);
            if (cc->direction == 0)
                shape = std::make_unique<btCylinderShapeX>(btVector3(h, r, r));
            else if (cc->direction == 2)
                shape = std::make_unique<btCylinderShapeZ>(btVector3(r, r, h));
            else
                shape = std::make_unique<btCylinderShape>(btVector3(r, h, r));
            break;
        }
        case ColliderShape::Mesh: {
            auto* mc = static_cast<const MeshCollider*>(col);
            MeshTriangles tris;
            std::string error;
            if (!meshTriangles(*mc, tris, &error)) {
                logError("MeshCollider on " + col->object().path() + ": " + error);
                return false;
            }
            mesh = std::make_unique<btTriangleMesh>();
            for (std::size_t i = 0; i + 2 < tris.indices.size(); i += 3) {
                Vec3 v[3];
                for (int k = 0; k < 3; ++k)
                    v[k] = scaled(tris.vertices[tris.indices[i + k]], scale);
                mesh->addTriangle(toBt(v[0]), toBt(v[1]), toBt(v[2]), true);
            }
            if (mesh->getNumTriangles() == 0) {
                logError("MeshCollider on " + col->object().path() + ": the mesh has no triangles");
                return false;
            }
            shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
            break;
        }
    }
    c.shape = std::move(shape);
    c.mesh = std::move(mesh);
    c.builtScale = scale;
    return true;
}

void WorldImpl::removeCollider(ColliderRec* c) {
    if (c->part && c->owner) {
        std::erase(c->owner->parts, c);
        c->owner->rebuild = true;
    }
    if (c->object) world->removeCollisionObject(c->object.get());
    c->object.reset();
    c->owner = nullptr;
    c->part = false;
    colliderIndex.erase(c->raw);
    dropPairs(c->seq);
}

void WorldImpl::removeBody(BodyRec* b) {
    std::erase_if(actions, [&](ActionRec& a) { return a.body == b; });
    if (b->body->isInWorld()) world->removeRigidBody(b->body.get());
    if (Rigidbody* rb = b->ref.get()) {
        rb->velocity_ = fromBt(b->body->getLinearVelocity());
        rb->angularVelocity_ = fromBt(b->body->getAngularVelocity());
        rb->body_ = nullptr;
    }
    for (ColliderRec* p : b->parts) {
        p->owner = nullptr;
        p->part = false;
        dropPairs(p->seq);
    }
    b->parts.clear();
    for (auto& c : colliders)
        if (c->owner == b) c->owner = nullptr;
    bodyIndex.erase(b->raw);
}

void WorldImpl::place(ColliderRec* c, BodyRec* owner) {
    const Collider* col = c->ref.get();
    if (c->part && c->owner) {
        std::erase(c->owner->parts, c);
        c->owner->rebuild = true;
    }
    if (c->object) {
        world->removeCollisionObject(c->object.get());
        c->object.reset();
    }
    dropPairs(c->seq);
    c->owner = owner;
    c->part = false;
    if (!c->shape) return;
    if (owner && !col->isTrigger) {
        if (col->shape() == ColliderShape::Mesh) {
            logError("MeshCollider on " + col->object().path() +
                     " is left out: a triangle mesh can only be static scenery");
            return;
        }
        c->part = true;
        owner->parts.push_back(c);
        std::sort(owner->parts.begin(), owner->parts.end(),
                  [](ColliderRec* a, ColliderRec* b) { return a->seq < b->seq; });
        owner->rebuild = true;
        return;
    }
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(c->shape.get());
    obj->setWorldTransform(toBt(colliderPose(*col)));
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (col->isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    obj->setCollisionFlags(flags);
    obj->setFriction(col->friction);
    obj->setRestitution(col->restitution);
    obj->setUserPointer(c);
    obj->setUserIndex(kUserCollider);
    obj->setActivationState(ISLAND_SLEEPING);
    int group = col->isTrigger ? kGroupTrigger : kGroupStatic;
    int mask = col->isTrigger ? (kGroupDynamic | kGroupKinematic) : kGroupDynamic;
    world->addCollisionObject(obj.get(), group, mask);
    c->object = std::move(obj);
    c->watch.remember(col->object());
}

void WorldImpl::rebuildBody(BodyRec* b) {
    b->rebuild = false;
    Rigidbody* rb = b->ref.get();
    if (!rb) return;
    btRigidBody* body = b->body.get();
    if (body->isInWorld()) world->removeRigidBody(body);
    Pose op = worldPose(rb->object());
    Pose bp = offset(op, b->comOffset);
    Quat inv = conjugate(bp.rotation);
    auto compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b->parts.size()));
    for (ColliderRec* p : b->parts) {
        Pose cp = colliderPose(*p->ref);
        Pose rel{rotate(inv, cp.position - bp.position), inv * cp.rotation};
        compound->addChildShape(toBt(rel), p->shape.get());
    }
    btCollisionShape* shape =
        b->parts.empty() ? static_cast<btCollisionShape*>(b->empty.get()) : compound.get();
    float mass = b->kinematic ? 0.0f : std::max(rb->mass, 1e-4f);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) {
        if (b->parts.empty())
            inertia = btVector3(1, 1, 1) * (0.1f * mass);  // a ball of 0.5 m
        else
            compound->calculateLocalInertia(mass, inertia);
    }
    body->setCollisionShape(shape);
    body->setMassProps(mass, inertia);
    body->updateInertiaTensor();
    if (!b->parts.empty()) {
        const Collider* first = b->parts.front()->ref.get();
        body->setFriction(first->friction);
        body->setRestitution(first->restitution);
    }
    b->compound = std::move(compound);
    int group = b->kinematic ? kGroupKinematic : kGroupDynamic;
    int mask = b->kinematic ? (kGroupDynamic | kGroupTrigger)
                            : (kGroupDynamic | kGroupStatic | kGroupKinematic | kGroupTrigger);
    if (b->parts.empty()) mask = 0;
    world->addRigidBody(body, group, mask);
    if (!rb->useGravity) body->setGravity({0, 0, 0});
}

void WorldImpl::rebuild() {
    dirty = false;
    std::erase_if(actions, [&](ActionRec& a) { return !live(a.owner.get()); });
    for (auto& c : colliders)
        if (!live(c->ref.get())) removeCollider(c.get());
    std::erase_if(colliders, [&](const std::unique_ptr<ColliderRec>& c) {
        return !colliderIndex.count(c->raw) || colliderIndex[c->raw] != c.get();
    });
    // A body switched between kinematic and dynamic joins again as the other kind.
    std::vector<Ref<Component>> rejoin;
    for (auto& b : bodies) {
        if (live(b->ref.get()) && b->ref->isKinematic == b->kinematic) continue;
        if (live(b->ref.get())) rejoin.push_back(b->ref);
        removeBody(b.get());
    }
    std::erase_if(bodies, [&](const std::unique_ptr<BodyRec>& b) {
        return !bodyIndex.count(b->raw) || bodyIndex[b->raw] != b.get();
    });

    // Newcomers, bodies first so colliders find them.
    auto joined = std::move(joining);
    joining.clear();
    joined.insert(joined.end(), rejoin.begin(), rejoin.end());
    for (auto& ref : joined) {
        auto* rb = dynamic_cast<Rigidbody*>(ref.get());
        if (!rb || !live(rb) || bodyIndex.count(rb)) continue;
        auto b = std::make_unique<BodyRec>();
        b->ref = rb->selfRef<Rigidbody>();
        b->raw = rb;
        b->seq = nextSeq++;
        b->kinematic = rb->isKinematic;
        b->comOffset = scaled(worldScale(rb->object()), rb->centerOfMass);
        b->empty = std::make_unique<btEmptyShape>();
        btTransform start = toBt(offset(worldPose(rb->object()), b->comOffset));
        btRigidBody::btRigidBodyConstructionInfo info(b->kinematic ? 0 : std::max(rb->mass, 1e-4f),
                                                      nullptr, b->empty.get());
        if (b->kinematic) {
            b->motion = std::make_unique<btDefaultMotionState>(start);
            info.m_motionState = b->motion.get();
        }
        info.m_startWorldTransform = start;
        info.m_linearDamping = std::clamp(rb->drag, 0.0f, 1.0f);
        info.m_angularDamping = std::clamp(rb->angularDrag, 0.0f, 1.0f);
        b->body = std::make_unique<btRigidBody>(info);
        btRigidBody* body = b->body.get();
        body->setUserPointer(b.get());
        body->setUserIndex(kUserBody);
        if (b->kinematic)
            body->setCollisionFlags(body->getCollisionFlags() |
                                    btCollisionObject::CF_KINEMATIC_OBJECT);
        if (!rb->useGravity) body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        // Sleeping bodies would drop out of trigger checks while resting in a zone.
        body->setActivationState(DISABLE_DEACTIVATION);
        if (!b->kinematic) {
            body->setLinearVelocity(toBt(rb->velocity_));
            body->setAngularVelocity(toBt(rb->angularVelocity_));
        }
        rb->body_ = body;
        b->rebuild = true;
        b->watch.remember(rb->object());
        bodyIndex[rb] = b.get();
        bodies.push_back(std::move(b));
    }
    std::vector<ColliderRec*> fresh;
    for (auto& ref : joined) {
        auto* col = dynamic_cast<Collider*>(ref.get());
        if (!col || !live(col) || colliderIndex.count(col)) continue;
        auto c = std::make_unique<ColliderRec>();
        c->ref = col->selfRef<Collider>();
        c->raw = col;
        c->seq = nextSeq++;
        buildShape(*c, worldScale(col->object()));
        colliderIndex[col] = c.get();
        fresh.push_back(c.get());
        colliders.push_back(std::move(c));
    }
    for (auto& c : colliders) {
        BodyRec* owner = bodyOf(c->ref->object());
        bool isNew = std::find(fresh.begin(), fresh.end(), c.get()) != fresh.end();
        if (isNew || owner != c->owner) place(c.get(), owner);
    }
    for (auto& b : bodies)
        if (b->rebuild) rebuildBody(b.get());
}

void WorldImpl::sync() {
    if (dirty) rebuild();
    for (auto& b : bodies) {
        Rigidbody* rb = b->ref.get();
        if (!rb) continue;
        const Object& o = rb->object();
        if (!b->watch.changed(o)) continue;
        btTransform t = toBt(offset(worldPose(o), b->comOffset));
        if (b->kinematic) {
            b->motion->setWorldTransform(t);
        } else {
            b->body->setCenterOfMassTransform(t);
            b->body->setInterpolationWorldTransform(t);
        }
        b->watch.remember(o);
    }
    for (auto& c : colliders) {
        if (!c->object) continue;
        const Collider* col = c->ref.get();
        if (!col) continue;
        const Object& o = col->object();
        if (!c->watch.changed(o)) continue;
        Vec3 s = worldScale(o);
        if (!(s == c->builtScale)) {
            auto oldShape = std::move(c->shape);
            auto oldMesh = std::move(c->mesh);
            if (buildShape(*c, s)) {
                c->object->setCollisionShape(c->shape.get());
            } else {
                c->shape = std::move(oldShape);
                c->mesh = std::move(oldMesh);
            }
        }
        c->object->setWorldTransform(toBt(colliderPose(*col)));
        world->updateSingleAabb(c->object.get());
        c->watch.remember(o);
    }
}

void WorldImpl::writeBack() {
    for (auto& b : bodies) {
        if (b->kinematic) continue;
        Rigidbody* rb = b->ref.get();
        if (!rb) continue;
        Pose p = fromBt(b->body->getWorldTransform());
        Object& o = rb->object();
        setWorldPose(o, {p.position - rotate(p.rotation, b->comOffset), p.rotation});
        b->watch.remember(o);
    }
}

void WorldImpl::findContacts() {
    struct Found {
        ColliderRec* a = nullptr;
        ColliderRec* b = nullptr;
        bool trigger = false;
        bool touch = false;
    };
    std::map<std::pair<std::uint64_t, std::uint64_t>, Found> found;
    int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        int k = m->getNumContacts();
        for (int j = 0; j < k; ++j) {
            const btManifoldPoint& p = m->getContactPoint(j);
            ColliderRec* ca = colliderAt(m->getBody0(), p.m_index0);
            ColliderRec* cb = colliderAt(m->getBody1(), p.m_index1);
            if (!ca || !cb || ca == cb) continue;
            if (ca->owner && ca->owner == cb->owner) continue;
            const Collider* a = ca->ref.get();
            const Collider* b = cb->ref.get();
            if (!a || !b) continue;
            if (ca->seq > cb->seq) std::swap(ca, cb), std::swap(a, b);
            Found& f = found[{ca->seq, cb->seq}];
            f.a = ca;
            f.b = cb;
            f.trigger = a->isTrigger || b->isTrigger;
            if (p.getDistance() <= (f.trigger ? kTriggerTouch : kSolidTouch)) f.touch = true;
        }
    }
    events.clear();
    decltype(touching) next;
    // Keys order the events, so they come in the same order in every run.
    std::map<std::pair<std::uint64_t, std::uint64_t>, ContactEvent> ordered;
    for (auto& [key, f] : found) {
        auto it = touching.find(key);
        if (it != touching.end()) {
            next.emplace(key, it->second);
            if (f.trigger) ordered[key] = {ContactKind::TriggerStay, f.a->ref, f.b->ref};
        } else if (f.touch) {
            next.emplace(key, PairState{f.a->ref, f.b->ref, f.trigger});
            ordered[key] = {f.trigger ? ContactKind::TriggerEnter : ContactKind::CollisionEnter,
                            f.a->ref, f.b->ref};
        }
    }
    for (auto& [key, s] : touching) {
        if (found.count(key) || !s.trigger) continue;
        if (live(s.a.get()) && live(s.b.get())) ordered[key] = {ContactKind::TriggerExit, s.a, s.b};
    }
    touching = std::move(next);
    for (auto& [key, e] : ordered) events.push_back(e);
}

btRigidBody* WorldImpl::bulletBody(const Rigidbody& rb) {
    if (dirty) rebuild();
    auto it = bodyIndex.find(&rb);
    return it == bodyIndex.end() ? nullptr : it->second->body.get();
}

std::weak_ptr<btActionInterface> WorldImpl::attachAction(
    Component& owner, const Rigidbody& rb, std::shared_ptr<btActionInterface> action) {
    auto it = bodyIndex.find(&rb);
    if (it == bodyIndex.end() || !live(&owner)) return {};
    actions.push_back({owner.ref(), it->second, action});
    return action;
}

// ---- PhysicsWorld -------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<WorldImpl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::step(float dt) {
    impl_->sync();
    // Actions (the vehicles) push on their bodies before the step, so their
    // impulses and gravity meet in one solve: a car standing on its springs
    // then reads a speed of 0, not the one step of gravity the springs undo.
    for (auto& a : impl_->actions) a.action->updateAction(impl_->world.get(), dt);
    impl_->world->stepSimulation(dt, 0);
    impl_->writeBack();
    impl_->findContacts();
    ++impl_->steps;
}

void PhysicsWorld::dispatchEvents() {
    auto events = std::move(impl_->events);
    impl_->events.clear();
    // Both sides of an event hear of it, unless a side is hidden or removed
    // before its turn (by an earlier hook of the same step).
    for (auto& e : events) {
        Collider* a = e.a.get();
        Collider* b = e.b.get();
        if (!live(a) || !live(b)) continue;
        Ref<Object> other = a->object().ref();
        deliver(*a, b->object(), e.kind);
        b = e.b.get();
        if (live(b) && other) deliver(*b, *other, e.kind);
    }
}

bool PhysicsWorld::raycast(Vec3 from, Vec3 to, RaycastHit* hit, const Object* ignoreBody) {
    impl_->sync();
    BodyRec* ignore = ignoreBody ? impl_->bodyOf(*ignoreBody) : nullptr;
    RayCallback cb(toBt(from), toBt(to), ignore ? ignore->body.get() : nullptr);
    impl_->world->rayTest(toBt(from), toBt(to), cb);
    if (!cb.hasHit()) return false;
    if (hit) {
        ColliderRec* c = impl_->colliderAt(cb.m_collisionObject, -1);
        hit->object = c && c->ref ? &c->ref->object() : nullptr;
        hit->point = fromBt(cb.m_hitPointWorld);
        hit->normal = fromBt(cb.m_hitNormalWorld);
        hit->distance = (to - from).length() * static_cast<float>(cb.m_closestHitFraction);
    }
    return true;
}

bool PhysicsWorld::sphereCast(Vec3 from, Vec3 to, float radius, RaycastHit* hit,
                              const Object* ignoreBody) {
    impl_->sync();
    BodyRec* ignore = ignoreBody ? impl_->bodyOf(*ignoreBody) : nullptr;
    btSphereShape sphere(std::max(radius, 0.001f));
    btTransform a(btQuaternion::getIdentity(), toBt(from));
    btTransform b(btQuaternion::getIdentity(), toBt(to));
    SweepCallback cb(toBt(from), toBt(to), ignore ? ignore->body.get() : nullptr);
    impl_->world->convexSweepTest(&sphere, a, b, cb);
    if (!cb.hasHit()) return false;
    if (hit) {
        ColliderRec* c = impl_->colliderAt(cb.m_hitCollisionObject, -1);
        hit->object = c && c->ref ? &c->ref->object() : nullptr;
        hit->point = fromBt(cb.m_hitPointWorld);
        hit->normal = fromBt(cb.m_hitNormalWorld);
        hit->distance = (to - from).length() * static_cast<float>(cb.m_closestHitFraction);
    }
    return true;
}

std::uint64_t PhysicsWorld::stateHash() {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](const btVector3& v) {
        for (int i = 0; i < 3; ++i) {
            float f = static_cast<float>(v[i]);
            std::uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            for (int k = 0; k < 4; ++k) {
                h ^= (bits >> (8 * k)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    };
    for (auto& b : impl_->bodies) {
        const btTransform& t = b->body->getWorldTransform();
        btQuaternion q = t.getRotation();
        mix(t.getOrigin());
        mix(btVector3(q.x(), q.y(), q.z()));
        mix(btVector3(q.w(), 0, 0));
        mix(b->body->getLinearVelocity());
        mix(b->body->getAngularVelocity());
    }
    return h;
}

std::size_t PhysicsWorld::bodyCount() {
    impl_->sync();
    return impl_->bodies.size();
}

std::size_t PhysicsWorld::colliderCount() {
    impl_->sync();
    return impl_->colliders.size();
}

std::size_t PhysicsWorld::overlappingPairs() {
    return static_cast<std::size_t>(impl_->world->getPairCache()->getNumOverlappingPairs());
}

bool PhysicsWorld::pairsCapped() const {
    return impl_->pairCap.capped;
}

long long PhysicsWorld::stepCount() const {
    return impl_->steps;
}

void PhysicsWorld::changed(Component& c) {
    impl_->joining.push_back(c.ref());
    impl_->dirty = true;
}

}  // namespace ll
