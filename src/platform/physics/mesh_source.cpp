#include "platform/physics/mesh_source.h"

#include "platform/app/engine.h"
#include "platform/physics/physics.h"
#include "platform/model/model.h"

#include <cmath>

namespace ll {

namespace {

void quad(MeshTriangles& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    auto base = static_cast<unsigned>(m.vertices.size());
    m.vertices.insert(m.vertices.end(), {a, b, c, d});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

}  // namespace

bool builtinMeshTriangles(const std::string& name, MeshTriangles& out) {
    out = {};
    const float h = 0.5f;
    if (name == "plane") {
        quad(out, {-h, 0, -h}, {-h, 0, h}, {h, 0, h}, {h, 0, -h});
    } else if (name == "box") {
        Vec3 p[8] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                     {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
        quad(out, p[0], p[3], p[2], p[1]);
        quad(out, p[4], p[5], p[6], p[7]);
        quad(out, p[0], p[4], p[7], p[3]);
        quad(out, p[1], p[2], p[6], p[5]);
        quad(out, p[3], p[7], p[6], p[2]);
        quad(out, p[0], p[1], p[5], p[4]);
    } else if (name == "cylinder") {
        const int n = 24;
        for (int i = 0; i < n; ++i) {
            float a0 = 6.2831853f * static_cast<float>(i) / n;
            float a1 = 6.2831853f * static_cast<float>(i + 1) / n;
            Vec3 b0{h * std::cos(a0), -1, h * std::sin(a0)},
                b1{h * std::cos(a1), -1, h * std::sin(a1)};
            Vec3 t0 = b0 + Vec3{0, 2, 0}, t1 = b1 + Vec3{0, 2, 0};
            quad(out, b0, t0, t1, b1);
            auto base = static_cast<unsigned>(out.vertices.size());
            out.vertices.insert(out.vertices.end(), {{0, -1, 0}, b0, b1, {0, 1, 0}, t1, t0});
            out.indices.insert(out.indices.end(),
                               {base, base + 1, base + 2, base + 3, base + 4, base + 5});
        }
    } else {
        return false;
    }
    return true;
}

bool meshTriangles(const MeshCollider& c, MeshTriangles& out, std::string* error) {
    if (!c.mesh.empty()) {
        if (builtinMeshTriangles(c.mesh, out)) return true;
        *error = "no built-in mesh '" + c.mesh + "' (box, plane or cylinder)";
        return false;
    }
    if (c.model.empty()) {
        *error = "neither a model nor a mesh is named";
        return false;
    }
    std::string assets = Engine::hasCurrent() ? Engine::current().assetDir() : std::string();
    auto model = findModel(assets, c.model);
    if (!model) {
        *error = "model '" + c.model + "' cannot be read";
        return false;
    }
    TriangleSoup soup = modelTriangles(*model);
    out.vertices = std::move(soup.positions);
    out.indices.assign(soup.indices.begin(), soup.indices.end());
    return true;
}

}  // namespace ll
