// Rotations and world poses.
//
// An object's rotation is stored as Euler angles in degrees, applied z, then
// x, then y (R = Ry · Rx · Rz), the convention of the scripts' engine; y is up
// and z forward. Physics, the vehicle kit and the chase camera work in
// quaternions and world poses and convert at the object's transform.
#pragma once

#include "platform/core/math.h"

namespace ll {

class Object;

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    friend bool operator==(Quat, Quat) = default;
};

Quat operator*(Quat a, Quat b);
Quat conjugate(Quat q);
Quat normalized(Quat q);
Vec3 rotate(Quat q, Vec3 v);
Quat angleAxis(float degrees, Vec3 axis);
Quat quatFromEuler(Vec3 degrees);
// Degrees: x in [-90, 90], y and z in (-180, 180].
Vec3 eulerFromQuat(Quat q);

float dot(Vec3 a, Vec3 b);
Vec3 cross(Vec3 a, Vec3 b);
Vec3 normalized(Vec3 v);      // zero stays zero
Vec3 scaled(Vec3 a, Vec3 b);  // component by component
Vec3 lerp(Vec3 a, Vec3 b, float t);

struct Pose {
    Vec3 position{};
    Quat rotation{};
    Vec3 operator()(Vec3 local) const { return position + rotate(rotation, local); }
};

// The object's pose in the world (parents' scales applied to positions).
Pose worldPose(const Object& o);
// The product of the object's and its parents' scales.
Vec3 worldScale(const Object& o);
// A point of the object's space, in the world (scale included).
Vec3 toWorld(const Object& o, Vec3 local);
// Writes the local transform that puts the object at a world pose; its scale stays.
void setWorldPose(Object& o, const Pose& pose);

}  // namespace ll
