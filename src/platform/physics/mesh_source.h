// Triangles for a MeshCollider: one of the built-in meshes of the 3D pass
// ("box", "plane", "cylinder", all centred on the origin) or a glTF model.
#pragma once

#include "platform/core/math.h"

#include <string>
#include <vector>

namespace ll {

class MeshCollider;

struct MeshTriangles {
    std::vector<Vec3> vertices;
    std::vector<unsigned> indices;  // three per triangle
};

// False with *error naming what is missing or broken.
bool meshTriangles(const MeshCollider& c, MeshTriangles& out, std::string* error);
bool builtinMeshTriangles(const std::string& name, MeshTriangles& out);

}  // namespace ll
