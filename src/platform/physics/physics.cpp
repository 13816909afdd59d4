#include "platform/physics/physics.h"

#include "platform/app/engine.h"
#include "platform/physics/world_impl.h"

namespace ll {

namespace {
void tellWorld(Component& c) {
    if (Engine::hasCurrent()) physics().changed(c);
}
}  // namespace

Vec3 Rigidbody::velocity() const {
    return body_ ? fromBt(body_->getLinearVelocity()) : velocity_;
}

void Rigidbody::setVelocity(Vec3 v) {
    velocity_ = v;
    if (body_ && !isKinematic) body_->setLinearVelocity(toBt(v));
}

Vec3 Rigidbody::angularVelocity() const {
    return body_ ? fromBt(body_->getAngularVelocity()) : angularVelocity_;
}

void Rigidbody::setAngularVelocity(Vec3 w) {
    angularVelocity_ = w;
    if (body_ && !isKinematic) body_->setAngularVelocity(toBt(w));
}

void Rigidbody::onEnable() {
    tellWorld(*this);
}

void Rigidbody::onDisable() {
    tellWorld(*this);
}

void Rigidbody::bind(ClassBuilder<Rigidbody>& b) {
    b.field("mass", &Rigidbody::mass)
        .field("isKinematic", &Rigidbody::isKinematic)
        .field("useGravity", &Rigidbody::useGravity)
        .field("drag", &Rigidbody::drag)
        .field("angularDrag", &Rigidbody::angularDrag)
        .field("centerOfMass", &Rigidbody::centerOfMass)
        .property("velocity", &Rigidbody::velocity)
        .property("speed", &Rigidbody::speed);
}

Rigidbody* Collider::attachedRigidbody() const {
    return ll::attachedRigidbody(object());
}

void Collider::onEnable() {
    tellWorld(*this);
}

void Collider::onDisable() {
    tellWorld(*this);
}

void BoxCollider::bind(ClassBuilder<BoxCollider>& b) {
    bindCommon(b);
    b.field("size", &BoxCollider::size);
}

void SphereCollider::bind(ClassBuilder<SphereCollider>& b) {
    bindCommon(b);
    b.field("radius", &SphereCollider::radius);
}

void CapsuleCollider::bind(ClassBuilder<CapsuleCollider>& b) {
    bindCommon(b);
    b.field("radius", &CapsuleCollider::radius)
        .field("height", &CapsuleCollider::height)
        .field("direction", &CapsuleCollider::direction);
}

void CylinderCollider::bind(ClassBuilder<CylinderCollider>& b) {
    bindCommon(b);
    b.field("radius", &CylinderCollider::radius)
        .field("height", &CylinderCollider::height)
        .field("direction", &CylinderCollider::direction);
}

void MeshCollider::bind(ClassBuilder<MeshCollider>& b) {
    bindCommon(b);
    b.field("model", &MeshCollider::model).field("mesh", &MeshCollider::mesh);
}

Rigidbody* attachedRigidbody(const Object& o) {
    for (const Object* p = &o; p; p = p->parent())
        if (auto* rb = p->getComponent<Rigidbody>(); rb && rb->enabled()) return rb;
    return nullptr;
}

float attachedBodySpeed(const Object& o) {
    Rigidbody* rb = attachedRigidbody(o);
    return rb ? rb->speed() : 0.0f;
}

void registerPhysicsComponents() {
    registerClass<Rigidbody>("Rigidbody");
    registerClass<BoxCollider>("BoxCollider");
    registerClass<SphereCollider>("SphereCollider");
    registerClass<CapsuleCollider>("CapsuleCollider");
    registerClass<CylinderCollider>("CylinderCollider");
    registerClass<MeshCollider>("MeshCollider");
}

}  // namespace ll
