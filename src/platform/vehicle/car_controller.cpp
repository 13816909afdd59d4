#include "platform/vehicle/car_controller.h"

#include "platform/app/engine.h"
#include "platform/core/log.h"
#include "platform/physics/world_impl.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <algorithm>
#include <cmath>

namespace ll {

namespace {

constexpr const char* kWheelNames[4] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
constexpr float kDegToRad = 3.14159265f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265f;
// The engine's pull fades over the last few km/h below a top speed.
constexpr float kLimiterRamp = 3.0f;

// The wheels' rays: they pass through trigger volumes and the car itself.
class WheelRaycaster : public btVehicleRaycaster {
  public:
    WheelRaycaster(btDynamicsWorld* world, const btCollisionObject* chassis)
        : world_(world), chassis_(chassis) {}

    void* castRay(const btVector3& from, const btVector3& to,
                  btVehicleRaycasterResult& result) override {
        struct Callback : btCollisionWorld::ClosestRayResultCallback {
            Callback(const btVector3& a, const btVector3& b, const btCollisionObject* skip)
                : ClosestRayResultCallback(a, b), skip_(skip) {}
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                return WorldImpl::isQueryable(o, skip_) &&
                       ClosestRayResultCallback::needsCollision(proxy);
            }
            const btCollisionObject* skip_;
        } cb(from, to, chassis_);
        world_->rayTest(from, to, cb);
        if (!cb.hasHit()) return nullptr;
        result.m_hitPointInWorld = cb.m_hitPointWorld;
        result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
        result.m_distFraction = cb.m_closestHitFraction;
        // The vehicle only tests the pointer for a hit; the ground counts as fixed.
        return const_cast<btCollisionObject*>(cb.m_collisionObject);
    }

  private:
    btDynamicsWorld* world_;
    const btCollisionObject* chassis_;
};

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

struct VehicleAction : btActionInterface {
    VehicleAction(const btRaycastVehicle::btVehicleTuning& tuning, btRigidBody* body,
                  btDynamicsWorld* world)
        : chassis(body), raycaster(world, body), vehicle(tuning, body, &raycaster) {}
    void updateAction(btCollisionWorld* world, btScalar dt) override {
        vehicle.updateAction(world, dt);
    }
    void debugDraw(btIDebugDraw*) override {}

    btRigidBody* chassis;
    WheelRaycaster raycaster;
    btRaycastVehicle vehicle;
};

Gear CarController::gear() const {
    Scrollbar* lever = gearLever.get();
    return lever ? gearFromLever(lever->value, lever->numberOfSteps) : gear_;
}

int CarController::forwardGear() const {
    Scrollbar* lever = gearLever.get();
    return lever ? forwardGearFromLever(lever->value, lever->numberOfSteps)
                 : (gear_ == Gear::Forward ? forward_ : 0);
}

std::string CarController::gearLabel() const {
    const Gear g = gear();
    if (g == Gear::Neutral) return "N";
    if (g == Gear::Reverse) return "R";
    if (!manual) return "D";
    return forwardGear() == 2 ? "2" : "1";
}

float CarController::speedKmh() const {
    auto* rb = object().getComponent<Rigidbody>();
    if (!rb) return 0;
    Vec3 forward = rotate(worldPose(object()).rotation, {0, 0, 1});
    return dot(rb->velocity(), forward) * 3.6f;
}

bool CarController::wheelOnGround(int wheel) const {
    if (!vehicle_ || action_.expired() || wheel < 0 || wheel > 3) return false;
    return vehicle_->vehicle.getWheelInfo(wheel).m_raycastInfo.m_isInContact;
}

void CarController::onStart() {
    for (int i = 0; i < 4; ++i)
        if (Object* w = object().findChild(kWheelNames[i]))
            wheels_[static_cast<std::size_t>(i)] = w->ref();
    ensureVehicle();
}

bool CarController::ensureVehicle() {
    auto* rb = object().getComponent<Rigidbody>();
    if (!rb) return false;
    WorldImpl& world = physics().impl();
    btRigidBody* body = world.bulletBody(*rb);
    if (!body) return false;
    if (!action_.expired() && vehicle_ && vehicle_->chassis == body) return true;

    btRaycastVehicle::btVehicleTuning tuning;
    tuning.m_suspensionStiffness = suspensionStiffness;
    tuning.m_suspensionCompression = dampingCompression;
    tuning.m_suspensionDamping = dampingRelaxation;
    tuning.m_maxSuspensionTravelCm = 15;
    tuning.m_frictionSlip = tyreGrip;
    tuning.m_maxSuspensionForce = 20 * rb->mass * 9.81f / 4;
    auto action = std::make_shared<VehicleAction>(tuning, body, world.world.get());
    btRaycastVehicle& v = action->vehicle;
    v.setCoordinateSystem(0, 1, 2);
    Vec3 com = rb->centerOfMass;
    for (int i = 0; i < 4; ++i) {
        bool front = i < 2;
        float x = (i % 2 == 0 ? -0.5f : 0.5f) * track;
        float z = axleOffset + (front ? 0.5f : -0.5f) * wheelbase;
        btVector3 at(x - com.x, connectionHeight - com.y, z - com.z);
        btWheelInfo& w = v.addWheel(at, btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                    suspensionRestLength, wheelRadius, tuning, front);
        w.m_rollInfluence = rollInfluence;
    }
    action_ = world.attachAction(*this, *rb, action);
    vehicle_ = action_.expired() ? nullptr : action.get();
    return vehicle_ != nullptr;
}

void CarController::readControls() {
    Pedal* gas = gasPedal.get();
    Pedal* brakePedalPtr = brakePedal.get();
    throttle_ = gas ? clamp01(gas->input / kFullThrottleInput) : 0;
    brake_ = brakePedalPtr ? clamp01(brakePedalPtr->input / kFullThrottleInput) : 0;
    SteeringWheel* wheel = steeringWheel.get();
    steer_ = wheel ? std::clamp(wheel->value, -1.0f, 1.0f) : 0;
    Scrollbar* lever = gearLever.get();
    gear_ = lever ? gearFromLever(lever->value, lever->numberOfSteps) : Gear::Forward;
    forward_ = lever ? std::max(1, forwardGearFromLever(lever->value, lever->numberOfSteps)) : 1;
    Pedal* clutchPtr = clutchPedal.get();
    clutch_ = manual && clutchPtr ? 1 - clamp01(clutchPtr->travel) : 1;
    Toggle* hb = handBrake.get();
    handBrake_ = hb && hb->isOn;
}

float CarController::drive(float kmh, float dt) {
    auto limiter = [](float speed, float top) { return clamp01((top - speed) / kLimiterRamp); };
    if (!manual) {
        running_ = true;
        if (gear_ == Gear::Forward) return throttle_ * engineForce * limiter(kmh, topSpeed);
        if (gear_ == Gear::Reverse) return -throttle_ * engineForce * limiter(-kmh, reverseTopSpeed);
        return 0;
    }
    if (!running_) {
        // Stalled: the clutch floored starts it again.
        if (clutch_ <= 0.05f) {
            running_ = true;
            rpm_ = 1;
        }
        return 0;
    }
    const float take = clamp01((clutch_ - clutchBite) / std::max(clutchFull - clutchBite, 1e-3f));
    if (gear_ == Gear::Neutral || take <= 0) {
        rpm_ += 15.0f * ((1 + 3 * throttle_) - rpm_) * dt;
        return 0;
    }
    const bool back = gear_ == Gear::Reverse;
    const float sign = back ? -1.0f : 1.0f;
    const float v = sign * kmh;  // along the gear's own direction
    const float top = back ? reverseTopSpeed : forward_ == 2 ? secondTop : firstTop;
    const float idle = back ? reverseIdle : forward_ == 2 ? secondIdle : firstIdle;
    // The engine's speed (1 = idle): its governor holds it up, more with gas;
    // the clutch pulls it towards what the wheels turn it at. Below half of
    // idle it stalls.
    const float wheels = std::max(v, 0.0f) / std::max(idle, 0.1f);
    const float governor = 15.0f * ((1 + 3 * throttle_) - rpm_);
    const float coupling = 20.0f * take * (rpm_ - wheels);
    rpm_ = std::max(0.0f, rpm_ + (governor - coupling) * dt);
    if (rpm_ < stallRpm) {
        running_ = false;
        rpm_ = 0;
        ++stalls_;
        logInfo("The engine stalled");
        return 0;
    }
    // Second gear pulls with less force and further up.
    const float pull = throttle_ * engineForce * (forward_ == 2 && !back ? 0.6f : 1.0f) *
                       limiter(v, top);
    const float creep = creepForce * clamp01((idle - v) / std::max(idle, 0.1f));
    return sign * take * (pull + creep);
}

// The wheels' friction works on velocities only: it stops the car within a
// step, and then one step of gravity moves it again, so a car on its brakes
// would creep down a slope (a few centimetres a second on a 10 % one). Real
// brakes hold by static friction: while the car is at rest and the brakes
// (foot and hand) can take what pulls it along (the slope and the engine),
// that pull is taken off and the car stays where it is.
bool CarController::holdStill(float kmh, float enginePull) {
    const float holding = brake_ * brakeForce + (handBrake_ ? handBrakeForce : 0);
    if (holding <= 0 || std::fabs(kmh) > kHoldBelowKmh) return false;
    btRaycastVehicle& v = vehicle_->vehicle;
    bool onGround = false;
    for (int i = 0; i < v.getNumWheels(); ++i)
        onGround = onGround || v.getWheelInfo(i).m_raycastInfo.m_isInContact;
    btRigidBody* body = vehicle_->chassis;
    if (!onGround || body->getInvMass() <= 0) return false;
    const btVector3 forward = body->getWorldTransform().getBasis().getColumn(2);
    const float mass = 1 / body->getInvMass();
    const float slope = mass * body->getGravity().dot(forward);
    if (std::fabs(slope + enginePull) > holding) return false;
    body->applyCentralForce(-slope * forward);
    body->setLinearVelocity(body->getLinearVelocity() -
                            forward * body->getLinearVelocity().dot(forward));
    return true;
}

void CarController::onFixedUpdate() {
    if (!ensureVehicle()) return;
    readControls();
    btRaycastVehicle& v = vehicle_->vehicle;
    const float kmh = speedKmh();
    float dt = static_cast<float>(Time::kFixedDeltaTime);
    const float pull = drive(kmh, dt);
    float force = brake_ <= 0 ? pull : 0;
    if (holdStill(kmh, force)) force = 0;
    // Brakes act as the most impulse a wheel may take in a step; a driven
    // wheel has none (Bullet ignores it), so the rolling resistance sits on
    // the rear wheels while the engine pulls. The hand brake holds the rear.
    float braking = std::max(brake_ * brakeForce, rollingResistance);
    for (int i = 0; i < 4; ++i) {
        bool front = i < 2;
        v.applyEngineForce(front ? force * 0.5f : 0, i);
        float hold = braking * 0.25f + (!front && handBrake_ ? handBrakeForce * 0.5f : 0);
        v.setBrake(hold * dt, i);
    }
    float fade = clamp01((std::fabs(kmh) - steerFadeStart) /
                         std::max(steerFadeSpeed - steerFadeStart, 1.0f));
    float lock = maxSteerAngle + (highSpeedSteerAngle - maxSteerAngle) * fade;
    steerDeg_ = steer_ * lock;
    v.setSteeringValue(steerDeg_ * kDegToRad, 0);
    v.setSteeringValue(steerDeg_ * kDegToRad, 1);
}

void CarController::onUpdate() {
    bool live = vehicle_ && !action_.expired();
    for (int i = 0; i < 4; ++i) {
        Object* w = wheels_[static_cast<std::size_t>(i)].get();
        if (!w) continue;
        bool front = i < 2;
        float x = (i % 2 == 0 ? -0.5f : 0.5f) * track;
        float z = axleOffset + (front ? 0.5f : -0.5f) * wheelbase;
        float length = suspensionRestLength;
        float spin = 0, steer = 0;
        if (live) {
            const btWheelInfo& info = vehicle_->vehicle.getWheelInfo(i);
            length = static_cast<float>(info.m_raycastInfo.m_suspensionLength);
            spin = std::fmod(static_cast<float>(info.m_rotation) * kRadToDeg, 360.0f);
            steer = static_cast<float>(info.m_steering) * kRadToDeg;
        }
        w->transform().position = {x, connectionHeight - length, z};
        w->transform().rotation = {spin, steer, 0};
    }
}

void CarController::bind(ClassBuilder<CarController>& b) {
    b.field("gasPedal", &CarController::gasPedal)
        .field("brakePedal", &CarController::brakePedal)
        .field("clutchPedal", &CarController::clutchPedal)
        .field("steeringWheel", &CarController::steeringWheel)
        .field("gearLever", &CarController::gearLever)
        .field("handBrake", &CarController::handBrake)
        .field("engineForce", &CarController::engineForce)
        .field("brakeForce", &CarController::brakeForce)
        .field("rollingResistance", &CarController::rollingResistance)
        .field("topSpeed", &CarController::topSpeed)
        .field("reverseTopSpeed", &CarController::reverseTopSpeed)
        .field("maxSteerAngle", &CarController::maxSteerAngle)
        .field("highSpeedSteerAngle", &CarController::highSpeedSteerAngle)
        .field("steerFadeStart", &CarController::steerFadeStart)
        .field("steerFadeSpeed", &CarController::steerFadeSpeed)
        .field("handBrakeForce", &CarController::handBrakeForce)
        .field("manual", &CarController::manual)
        .field("clutchBite", &CarController::clutchBite)
        .field("clutchFull", &CarController::clutchFull)
        .field("firstTop", &CarController::firstTop)
        .field("secondTop", &CarController::secondTop)
        .field("firstIdle", &CarController::firstIdle)
        .field("secondIdle", &CarController::secondIdle)
        .field("reverseIdle", &CarController::reverseIdle)
        .field("creepForce", &CarController::creepForce)
        .field("stallRpm", &CarController::stallRpm)
        .field("wheelbase", &CarController::wheelbase)
        .field("track", &CarController::track)
        .field("wheelRadius", &CarController::wheelRadius)
        .field("axleOffset", &CarController::axleOffset)
        .field("connectionHeight", &CarController::connectionHeight)
        .field("suspensionRestLength", &CarController::suspensionRestLength)
        .field("suspensionStiffness", &CarController::suspensionStiffness)
        .field("dampingCompression", &CarController::dampingCompression)
        .field("dampingRelaxation", &CarController::dampingRelaxation)
        .field("tyreGrip", &CarController::tyreGrip)
        .field("rollInfluence", &CarController::rollInfluence)
        .property("gear", &CarController::gearName)
        .property("speedKmh", &CarController::speedKmh)
        .property("steerAngle", &CarController::steerAngle)
        .property("throttle", &CarController::throttle)
        .property("brake", &CarController::brake)
        .property("gearLabel", &CarController::gearLabel)
        .property("forwardGear", &CarController::forwardGear)
        .property("engineRunning", &CarController::engineRunning)
        .property("stalls", &CarController::stalls)
        .property("clutch", &CarController::clutch)
        .property("rpm", &CarController::rpm);
}

}  // namespace ll
