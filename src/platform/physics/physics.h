// Physics components: rigid bodies, colliders and trigger volumes.
//
// A Rigidbody makes its object a simulated body. Colliders give objects their
// shape: a collider on the body's object or on a descendant (without a body
// of its own) is part of that body; a collider with no body at or above it
// is static scenery. A collider with `isTrigger` set is a trigger volume: it
// pushes nothing and reports what enters, stays in and leaves it.
//
// The engine's world (world.h) steps every 0.02 s of game time. Before a
// step, bodies whose objects a script moved jump to the new pose (a start
// pose, a reset); after it, objects follow their bodies. Contacts are
// compared step by step and reported to the scripts of both objects:
// onTriggerEnter / onTriggerStay (every step) / onTriggerExit and
// onCollisionEnter, each with the other collider's object. The body the
// other object belongs to, and so its speed, is attachedRigidbody(other).
// An object that is hidden or removed leaves no exit behind and gets no
// events.
//
// Units: metres, seconds, kilograms; y up, z forward (see pose.h).
#pragma once

#include "platform/core/object.h"
#include "platform/core/pose.h"
#include "platform/core/reflect.h"

#include <string>

class btRigidBody;

namespace ll {

class Rigidbody : public Component {
  public:
    static constexpr const char* kTypeName = "Rigidbody";
    float mass = 1;            // kilograms
    bool isKinematic = false;  // moved by its object's transform only
    bool useGravity = true;
    float drag = 0;             // linear damping, fraction lost per second
    float angularDrag = 0.05f;  // angular damping
    Vec3 centerOfMass{};        // in the object's space

    Vec3 velocity() const;  // metres per second, world space
    void setVelocity(Vec3 v);
    Vec3 angularVelocity() const;  // radians per second, world space
    void setAngularVelocity(Vec3 w);
    float speed() const { return velocity().length(); }

    void onEnable() override;
    void onDisable() override;
    static void bind(ClassBuilder<Rigidbody>& b);

  private:
    friend struct WorldImpl;
    btRigidBody* body_ = nullptr;  // owned by the world while the body is in it
    Vec3 velocity_{}, angularVelocity_{};
};

enum class ColliderShape { Box, Sphere, Capsule, Cylinder, Mesh };

class Collider : public Component {
  public:
    bool isTrigger = false;
    Vec3 center{};  // in the object's space
    float friction = 0.6f;
    float restitution = 0;

    virtual ColliderShape shape() const = 0;
    // The body this collider belongs to: the nearest Rigidbody at or above its object.
    Rigidbody* attachedRigidbody() const;

    void onEnable() override;
    void onDisable() override;

  protected:
    template <class T>
    static void bindCommon(ClassBuilder<T>& b) {
        b.field("isTrigger", &T::isTrigger)
            .field("center", &T::center)
            .field("friction", &T::friction)
            .field("restitution", &T::restitution);
    }
};

class BoxCollider : public Collider {
  public:
    static constexpr const char* kTypeName = "BoxCollider";
    Vec3 size{1, 1, 1};
    ColliderShape shape() const override { return ColliderShape::Box; }
    static void bind(ClassBuilder<BoxCollider>& b);
};

class SphereCollider : public Collider {
  public:
    static constexpr const char* kTypeName = "SphereCollider";
    float radius = 0.5f;
    ColliderShape shape() const override { return ColliderShape::Sphere; }
    static void bind(ClassBuilder<SphereCollider>& b);
};

// `height` is the whole length, caps included; `direction` the axis (0 x, 1 y, 2 z).
class CapsuleCollider : public Collider {
  public:
    static constexpr const char* kTypeName = "CapsuleCollider";
    float radius = 0.5f;
    float height = 2;
    int direction = 1;
    ColliderShape shape() const override { return ColliderShape::Capsule; }
    static void bind(ClassBuilder<CapsuleCollider>& b);
};

class CylinderCollider : public Collider {
  public:
    static constexpr const char* kTypeName = "CylinderCollider";
    float radius = 0.5f;
    float height = 2;
    int direction = 1;
    ColliderShape shape() const override { return ColliderShape::Cylinder; }
    static void bind(ClassBuilder<CylinderCollider>& b);
};

// A static triangle mesh: a glTF model ("models/kerb.gltf") or a built-in mesh
// ("box", "plane", "cylinder"). Only for scenery: under a dynamic body it is
// left out with a log line.
class MeshCollider : public Collider {
  public:
    static constexpr const char* kTypeName = "MeshCollider";
    std::string model;
    std::string mesh;
    ColliderShape shape() const override { return ColliderShape::Mesh; }
    static void bind(ClassBuilder<MeshCollider>& b);
};

// The body an object belongs to (on it or its nearest parent), if any.
Rigidbody* attachedRigidbody(const Object& o);
// That body's speed; 0 for an object without one.
float attachedBodySpeed(const Object& o);

void registerPhysicsComponents();

}  // namespace ll
