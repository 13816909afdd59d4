// What the 3D pass draws: a Camera (the first live one of the active scene
// looks through its object's transform) and MeshRenderers (a glTF model
// from the assets, or a built-in mesh, tinted by a colour, at their
// object's transform). Transforms follow the
// scripts' engine: y up, z forward, Euler angles in degrees applied z, x,
// then y; a child's transform is relative to its parent's.
//
// Built-in meshes, all centred on the origin: "box" (1×1×1), "plane" (1×1
// in the x-z plane, facing up), "cylinder" (radius 0.5, height 2, along y)
// and "arrow" (a flat arrow 1 long in the x-z plane, pointing along +z).
#pragma once

#include "platform/core/object.h"
#include "platform/core/reflect.h"

#include <string>

namespace ll {

class Camera : public Component {
  public:
    static constexpr const char* kTypeName = "Camera";
    float fieldOfView = 60;  // vertical, degrees
    float nearClip = 0.1f, farClip = 1000;
    Color background{0.53f, 0.72f, 0.89f, 1};
    static void bind(ClassBuilder<Camera>& b);
};

class MeshRenderer : public Component {
  public:
    static constexpr const char* kTypeName = "MeshRenderer";
    std::string mesh = "box";
    // A glTF model by asset path ("models/car_body.gltf", see
    // platform/render/model.h); when set it is drawn in place of `mesh`.
    std::string model;
    Color color = Color::white();  // multiplies the model's own colours
    static void bind(ClassBuilder<MeshRenderer>& b);
};

void registerRenderComponents();

}  // namespace ll
