// The 3D pass, drawn under the user interface: the active scene's first
// live Camera looks at its MeshRenderers (see platform/render/mesh.h), lit
// by one directional light with a sky-and-ground ambient term.
#pragma once

#include <vector>

namespace ll {

class Engine;

class Pass3D {
  public:
    Pass3D();
    ~Pass3D();
    Pass3D(const Pass3D&) = delete;
    Pass3D& operator=(const Pass3D&) = delete;

    // Draws into the viewport (GL coordinates, origin bottom-left); does
    // nothing when the scene has no live camera. Returns the meshes drawn.
    int draw(Engine& engine, int x, int y, int w, int h);

  private:
    struct Mesh {
        unsigned vao = 0, vbo = 0;
        int count = 0;
    };
    Mesh upload(const std::vector<float>& vertices);  // position and normal per vertex
    unsigned program_ = 0;
    int uMvp_ = -1, uModel_ = -1, uColor_ = -1, uLight_ = -1;
    Mesh box_, plane_, cylinder_, arrow_;
};

}  // namespace ll
