// The 3D pass, drawn under the user interface: the active scene's first
// live Camera looks at its MeshRenderers and RoadPieces (see
// platform/render/mesh.h) under a sky that fades to a hazy horizon, lit by
// the scene's Sun with one shadow map and sky-and-ground ambient light.
//
// Kept cheap for a software renderer: each model is uploaded once (its
// triangles baked into one batch per material) and drawn instanced, one
// draw call per model material for every object showing it; road pieces
// are gathered into one vertex list per kind. The shadow map covers a
// square round the point the camera looks at, its texels fixed to the
// world so edges do not crawl as the camera moves.
#pragma once

#include "platform/render/gl/textures.h"
#include "platform/app/graphics_quality.h"

#include <glm/mat4x4.hpp>

#include <map>
#include <string>
#include <vector>

namespace ll {

class Engine;
class MeshRenderer;
class SignBoard;
class SpriteCache;

class Pass3D {
  public:
    Pass3D(SpriteCache& sprites, std::string assetDir);
    ~Pass3D();
    Pass3D(const Pass3D&) = delete;
    Pass3D& operator=(const Pass3D&) = delete;

    // Draws into the viewport (GL coordinates, origin bottom-left); does
    // nothing when the scene has no live camera. Returns the objects drawn.
    int draw(Engine& engine, int x, int y, int w, int h);
    // Stepped, what a scene first shows is made over several frames, one
    // step a frame, and the scene is drawn once all of it is there: the
    // programs, then the models and sign faces, then the ground's pictures.
    // A player whose main thread is also the browser's (the web player)
    // then spends no single long frame on a level's first picture; the
    // frames meanwhile show what is drawn over the scene on a cleared view.
    void setStepped(bool on) { stepped_ = on; }
    // The quality of the frames from the next one on (see platform/app/graphics_quality.h).
    void setQuality(const QualityLevel& q) { quality_ = q; }
    // Pixels the scene itself was drawn at in the last frame with a camera.
    int sceneWidth() const { return lastSceneW_; }
    int sceneHeight() const { return lastSceneH_; }
    // Draw calls of the last frame, shadow pass included.
    int drawCalls() const { return drawCalls_; }
    // Whether the last frame filled the viewport (a live camera), so nothing
    // under it needs clearing.
    bool filledView() const { return filled_; }
    // Whether the programs, models and shadow map are made. They go once no
    // scene has shown a camera for kKeepFrames frames, and are made again
    // by the next one.
    bool holdsGpuWork() const { return ready_ || !models_.empty(); }
    static constexpr int kKeepFrames = 120;

    struct Part {
        int first = 0, count = 0;  // in the model's index buffer
        float color[4] = {1, 1, 1, 1};
        Texture texture;  // owned; null: plain colour
        bool signFace = false;
        bool paint = false;  // takes the instance's paint colour
    };
    struct GpuModel {
        unsigned vao = 0, vbo = 0, ebo = 0;
        std::vector<Part> parts;
        float radius = 0;   // of a sphere round the origin holding the model
        bool cull = false;  // closed, outward-wound faces: back faces need no drawing
    };

  private:
    void setUp();
    void makeShadowMap();
    void release();
    // The target a scene drawn at a lower resolution goes to first.
    bool makeSceneTarget(int w, int h);
    void releaseSceneTarget();
    // A frame without a camera: nothing drawn; after kKeepFrames of them, release().
    int noCamera();
    GpuModel* model(const std::string& name, const std::string& builtIn);
    struct Instance;
    void drawModels(const std::vector<Instance>& list, std::size_t base, bool shadowPass);
    void drawRoads();
    // Rows of the viewport, from its bottom, that opaque ground covers whole.
    int coveredRows(const glm::mat4& viewProj, int w, int h);
    void drawSky(const float* invViewProj, const float* eye, const float* zenith,
                 const float* horizon);

    // A build of the lit program and where its uniforms are.
    struct Lit {
        unsigned id = 0;
        int viewProj = -1, lightViewProj = -1, base = -1, paint = -1, alphaCut = -1, tex = -1,
            shadow = -1, shadows = -1, toSun = -1, sunColor = -1, sky = -1, ground = -1, fog = -1,
            fogScale = -1, eye = -1, texel = -1;
    };

    SpriteCache& sprites_;
    std::string assetDir_;
    std::map<std::string, GpuModel> models_;  // by asset name; built-ins as "mesh:<name>"
    Lit textured_, plain_, ground_;           // see the fragment shader's builds
    const Lit* using_ = nullptr;              // the build in use while the models draw
    unsigned depthProgram_ = 0, skyProgram_ = 0, presentProgram_ = 0;
    QualityLevel quality_;
    struct SceneTarget {
        unsigned fbo = 0, color = 0, depth = 0;
        int w = 0, h = 0;
    } scene_;
    int lastSceneW_ = 0, lastSceneH_ = 0;
    unsigned instanceVbo_ = 0, roadVao_ = 0, roadVbo_ = 0, skyVao_ = 0;
    unsigned shadowFbo_ = 0, shadowTex_ = 0;
    int shadowSize_ = 0;
    int drawCalls_ = 0;
    bool filled_ = false;
    bool ready_ = false;
    bool stepped_ = false;
    int framesWithoutCamera_ = 0;

    // One frame's work, gathered before drawing.
    struct Instance {
        GpuModel* model;
        const Texture* face;  // a sign board's picture
        // What it shows, looked up once the scene is known to have a camera.
        const MeshRenderer* renderer;
        const SignBoard* board;
        float matrix[16];
        float tint[4];
        float paint[4];  // alpha 0: the model's own
        float order;     // draw order of the camera's pass, near first
    };
    std::vector<Instance> instances_, seen_, cast_;  // all; in the camera's view; casting
    std::vector<float> instanceData_;
    struct RoadVertex {
        float x, y, z, u, v;
    };
    std::map<int, std::vector<RoadVertex>> roads_;  // by kind index
};

}  // namespace ll
