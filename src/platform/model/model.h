// Models as data: glTF 2.0 files (.gltf with embedded or side-by-side
// buffers, or .glb) read on the CPU, with no GPU involved, so the headless
// player, the physics (static triangle-mesh colliders) and the renderer
// share one reader.
//
// A model keeps what the app draws and collides with: triangle meshes
// (positions, normals, texture coordinates, indices), one material per
// primitive (base colour and base-colour picture), and the node tree with
// its local transforms. Units are metres, y up, z forward, as in the scenes.
//
// Bad input (a missing, truncated or malformed file, an index or accessor
// out of range) is an error naming the file; nothing of it is trusted.
#pragma once

#include "platform/core/math.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ll {

struct ModelVertex {
    Vec3 position;
    Vec3 normal;
    Vec2 uv;
};

struct ModelMaterial {
    std::string name;
    Color baseColor = Color::white();
    std::string texture;                     // picture file of the base colour, or empty
    std::vector<unsigned char> textureData;  // the encoded picture when it is embedded
};

struct ModelPrimitive {
    std::vector<ModelVertex> vertices;
    std::vector<std::uint32_t> indices;  // triangles, every index < vertices.size()
    int material = -1;                   // index into Model::materials, -1 for plain white
};

struct ModelMesh {
    std::string name;
    std::vector<ModelPrimitive> primitives;
};

using Matrix4 = std::array<float, 16>;  // column-major, as glTF writes it
Matrix4 identityMatrix();

struct ModelNode {
    std::string name;
    int mesh = -1;
    int parent = -1;
    std::vector<int> children;
    Matrix4 local = identityMatrix();  // relative to the parent
};

struct Bounds {
    Vec3 min{}, max{};
    bool empty = true;
    void add(Vec3 p);
    Vec3 size() const { return empty ? Vec3{} : max - min; }
};

struct Model {
    std::string file;
    std::vector<ModelMesh> meshes;
    std::vector<ModelMaterial> materials;
    std::vector<ModelNode> nodes;
    std::vector<int> roots;  // nodes of the model's scene
    Bounds bounds;           // of every drawn vertex, in model space

    // The node's transform in model space.
    Matrix4 modelMatrix(int node) const;
};

// Null with `error` set ("Model 'path': what is wrong") when the file cannot
// be read as a glTF model.
std::shared_ptr<const Model> loadModel(const std::string& file, std::string* error);

// A model by asset name ("models/cone.gltf"), read once per process and kept;
// a name that fails is logged once and reads null from then on.
std::shared_ptr<const Model> findModel(const std::string& assetDir, const std::string& name);

// The model's triangles in model space, one list per material (node
// transforms applied, normals turned with them), for drawing in few calls.
struct ModelBatch {
    int material = -1;
    std::vector<ModelVertex> vertices;
    std::vector<std::uint32_t> indices;
};
std::vector<ModelBatch> bakeModel(const Model& model);

// Every triangle in model space, for a static triangle-mesh collider.
struct TriangleSoup {
    std::vector<Vec3> positions;
    std::vector<std::uint32_t> indices;
};
TriangleSoup modelTriangles(const Model& model);

}  // namespace ll
