// What the 3D pass draws: a Camera (the first live one of the active scene
// looks through its object's transform) and MeshRenderers (a glTF model
// from the assets, or a built-in mesh, tinted by a colour, at their
// object's transform). Transforms follow the
// scripts' engine: y up, z forward, Euler angles in degrees applied z, x,
// then y; a child's transform is relative to its parent's.
//
// The scene's light comes from its first live Sun (or a default one), the
// ground's look from RoadPieces, and a SignBoard puts a sign's picture on
// the face of the model it sits with.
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
    // platform/model/model.h); when set it is drawn in place of `mesh`.
    std::string model;
    Color color = Color::white();  // multiplies the model's own colours
    // Replaces the colour of the model's "Paint" material (a car's body, a
    // building's walls) unless fully transparent.
    Color paint = Color::clear();
    static void bind(ClassBuilder<MeshRenderer>& b);
};

// Sunlight along its object's +z axis (turn the object to aim it), with a
// shadow map over `shadowDistance` metres round what the camera looks at,
// ambient light from the sky above and the ground below, and distance haze
// in the colour of the horizon.
class Sun : public Component {
  public:
    static constexpr const char* kTypeName = "Sun";
    Color color{1.0f, 0.95f, 0.86f, 1};
    float intensity = 1;
    Color skyAmbient{0.55f, 0.62f, 0.72f, 1};
    Color groundAmbient{0.40f, 0.37f, 0.33f, 1};
    bool shadows = true;
    float shadowDistance = 30;  // metres each side of the shadowed square
    float fogDistance = 400;    // metres at which haze hides two thirds of a colour
    static void bind(ClassBuilder<Sun>& b);
};

// A flat, textured piece of ground lying in its object's x-z plane (y up),
// `size` metres across (x) and along (z) before the object's scale. The kind
// picks the picture and how it repeats:
//   "grass", "yard" (concrete slabs), "asphalt"   surfaces, repeating every 4 m
//   "road"        a two-lane road 7 m wide (edge lines, dashed centre line),
//                 repeating every 9 m along
//   "zebra"       crossing stripes (0.5 m, repeating every 1 m across)
//   "stop_line"   a white bar across the lane, 0.3 m deep in a 0.5 m piece
//   "box"         a yellow outline stretched over the whole piece
// Surfaces draw under markings (zebra, stop_line, box), and road kinds over
// grass and yard, where pieces overlap.
class RoadPiece : public Component {
  public:
    static constexpr const char* kTypeName = "RoadPiece";
    std::string kind = "asphalt";
    Vec2 size{7, 10};
    static void bind(ClassBuilder<RoadPiece>& b);
};

// Shows a sign picture ("signs/mandatory/stop") on the sign face (material
// "SignFace") of the object's MeshRenderer model, e.g. models/sign_board.gltf.
class SignBoard : public Component {
  public:
    static constexpr const char* kTypeName = "SignBoard";
    Sprite sign;
    static void bind(ClassBuilder<SignBoard>& b);
};

void registerRenderComponents();

}  // namespace ll
