#include "platform/render/gl/pass3d.h"

#include "platform/app/engine.h"
#include "platform/core/log.h"
#include "platform/core/memory.h"
#include "platform/model/model.h"
#include "platform/render/gl/shader.h"
#include "platform/render/mesh.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include "platform/render/gl/gl_api.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace ll {

namespace {

// Whether the bound framebuffer can be drawn into. WebGL2 guarantees the
// attachments the pass uses (RGBA8 colour, 24-bit depth textures and
// renderbuffers), and in a browser the question waits for the GPU process
// to finish the frames in flight: there it is not asked.
bool framebufferComplete() {
#ifdef __EMSCRIPTEN__
    return true;
#else
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
#endif
}

// Attribute locations shared by every program of the pass.
enum : unsigned {
    kPos = 0,
    kNormal = 1,
    kUv = 2,
    kInstance = 3,
    kTint = 7,
    kPaint = 8,
    kNormalMatrix = 9
};
constexpr int kInstanceFloats = 33;  // model matrix, tint, paint, normal matrix

const char* kVertex = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in mat4 iModel;
layout(location = 7) in vec4 iTint;
layout(location = 8) in vec4 iPaint;
layout(location = 9) in mat3 iNormal;
uniform mat4 uViewProj; uniform mat4 uLightViewProj; uniform vec4 uBase; uniform int uPaint;
out vec3 vWorld; out vec3 vNormal; out vec2 vUv; flat out vec4 vTint; out vec4 vShadow;
void main() {
    vec4 world = iModel * vec4(aPos, 1.0);
    vNormal = normalize(iNormal * aNormal);
    vWorld = world.xyz;
    vUv = aUv;
    vec4 base = uPaint == 1 && iPaint.a > 0.0 ? iPaint : uBase;
    vTint = iTint * base;
    // Looked up a little off the surface, so a face never shadows itself.
    vShadow = uLightViewProj * vec4(world.xyz + vNormal * 0.04, 1.0);
    gl_Position = uViewProj * world;
}
)";

// Three builds of it (see Pass3D::Lit): PLAIN for untextured model parts
// (the colour alone: no lookup of a white picture, nothing discarded), GROUND
// for the road pieces (their normal is straight up), and neither for
// textured parts and sign faces. The software renderer runs every
// instruction for every pixel, so what a build leaves out is saved on each.
const char* kFragment = R"(
// The tint is the same at every corner of an instance: not interpolated.
in vec3 vWorld; in vec3 vNormal; in vec2 vUv; flat in vec4 vTint; in vec4 vShadow;
uniform sampler2D uTex; uniform sampler2DShadow uShadow;
uniform float uAlphaCut; uniform int uShadows;
uniform vec3 uToSun; uniform vec3 uSunColor; uniform vec3 uSky; uniform vec3 uGround;
uniform vec3 uFog; uniform float uFogScale; uniform vec3 uEye; uniform float uTexel;
out vec4 frag;
float lit() {
    if (uShadows == 0) return 1.0;
    vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
    vec2 edge = min(p.xy, 1.0 - p.xy);
    if (min(edge.x, edge.y) <= 0.0 || p.z >= 1.0) return 1.0;
    // Two lookups half a texel apart; each blends the compares of the four
    // nearest texels, which together soften the map's stair steps. A
    // cheaper quality takes one.
    float s;
    if (uShadows == 2)
        s = 0.5 * (texture(uShadow, vec3(p.xy + uTexel * vec2(0.5, -0.25), p.z - 0.0008)) +
                   texture(uShadow, vec3(p.xy - uTexel * vec2(0.5, -0.25), p.z - 0.0008)));
    else
        s = texture(uShadow, vec3(p.xy, p.z - 0.0008));
    // Fades out towards the map's border rather than ending in a line.
    return mix(1.0, s, clamp(min(edge.x, edge.y) * 12.0, 0.0, 1.0));
}
void main() {
#ifdef PLAIN
    vec4 c = vTint;
#else
    vec4 c = vTint * texture(uTex, vUv);
    if (c.a < uAlphaCut) discard;
#endif
#ifdef GROUND
    float sun = max(uToSun.y, 0.0);
    if (sun > 0.0) sun *= lit();
    vec3 light = uSky + uSunColor * sun;
#else
    vec3 n = normalize(vNormal);
    float sun = max(dot(n, uToSun), 0.0);
    if (sun > 0.0) sun *= lit();
    vec3 light = mix(uGround, uSky, n.y * 0.5 + 0.5) + uSunColor * sun;
#endif
    vec3 rgb = c.rgb * light;
    float haze = 1.0 - exp(-distance(vWorld, uEye) * uFogScale);
    frag = vec4(mix(rgb, uFog * c.a, haze), c.a);
}
)";

const char* kDepthVertex = R"(layout(location = 0) in vec3 aPos;
layout(location = 3) in mat4 iModel;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * iModel * vec4(aPos, 1.0); }
)";

const char* kDepthFragment = R"(void main() {}
)";

// The sky: a full-screen triangle at the far plane, drawn last so only the
// pixels nothing covers pay for it; the camera's background colour overhead
// fading to a pale haze at the horizon.
const char* kSkyVertex = R"(uniform mat4 uInvViewProj; uniform vec3 uEye;
out vec3 vDir;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    // A camera ray's direction is linear across the screen: found per corner.
    vec4 far = uInvViewProj * vec4(p, 1.0, 1.0);
    vDir = far.xyz / far.w - uEye;
    gl_Position = vec4(p, 1.0, 1.0);  // on the far plane, behind everything drawn
}
)";

const char* kSkyFragment = R"(in vec3 vDir;
uniform vec3 uZenith; uniform vec3 uHorizon;
out vec4 frag;
void main() {
    float up = normalize(vDir).y;
    frag = vec4(mix(uHorizon, uZenith, smoothstep(0.0, 0.25, up)), 1.0);
}
)";

// A scene drawn at a lower resolution, stretched over the view.
const char* kPresentVertex = R"(out vec2 vUv;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vUv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* kPresentFragment = R"(in vec2 vUv;
uniform sampler2D uScene;
out vec4 frag;
void main() { frag = texture(uScene, vUv); }
)";

struct RoadKind {
    const char* name;
    const char* texture;
    float tileAcross, tileAlong;  // metres per repeat; 0: stretched over the piece
    int layer;                    // drawn over lower layers where pieces overlap
    bool marking;                 // paint with see-through gaps, blended
};

const RoadKind kRoadKinds[] = {
    {"grass", "textures/grass", 4, 4, 0, false},
    {"yard", "textures/yard", 4, 4, 1, false},
    {"asphalt", "textures/asphalt", 4, 4, 2, false},
    {"road", "textures/road", 7, 9, 2, false},
    {"zebra", "textures/zebra", 1, 0, 3, true},
    {"stop_line", "textures/stop_line", 1, 0, 3, true},
    {"box", "textures/box", 0, 0, 3, true},
};
constexpr int kAsphalt = 2;

int roadKind(const std::string& name) {
    for (int i = 0; i < static_cast<int>(std::size(kRoadKinds)); ++i)
        if (name == kRoadKinds[i].name) return i;
    static std::set<std::string> reported;
    if (reported.insert(name).second)
        logError("Road piece kind '" + name + "' is unknown; drawn as asphalt");
    return kAsphalt;
}

// A quad; its normal points away from the mesh's centre (up for a flat one).
void face(std::vector<ModelVertex>& v, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
    glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
    glm::vec3 centre = (a + b + c + d) * 0.25f;
    float side = glm::dot(n, centre);
    if (side < 0 || (side == 0 && n.y < 0)) n = -n;
    for (glm::vec3 p : {a, b, c, a, c, d}) v.push_back({{p.x, p.y, p.z}, {n.x, n.y, n.z}, {}});
}

std::vector<ModelVertex> boxMesh() {
    std::vector<ModelVertex> v;
    float h = 0.5f;
    glm::vec3 p[8] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                      {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
    face(v, p[0], p[3], p[2], p[1]);
    face(v, p[4], p[5], p[6], p[7]);
    face(v, p[0], p[4], p[7], p[3]);
    face(v, p[1], p[2], p[6], p[5]);
    face(v, p[3], p[7], p[6], p[2]);
    face(v, p[0], p[1], p[5], p[4]);
    return v;
}

std::vector<ModelVertex> planeMesh() {
    std::vector<ModelVertex> v;
    face(v, {-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f});
    return v;
}

std::vector<ModelVertex> cylinderMesh() {
    std::vector<ModelVertex> v;
    const int n = 24;
    auto put = [&](glm::vec3 p, glm::vec3 nn) {
        v.push_back({{p.x, p.y, p.z}, {nn.x, nn.y, nn.z}, {}});
    };
    for (int i = 0; i < n; ++i) {
        float a0 = 6.2831853f * i / n, a1 = 6.2831853f * (i + 1) / n;
        glm::vec3 b0{0.5f * std::cos(a0), -1, 0.5f * std::sin(a0)},
            b1{0.5f * std::cos(a1), -1, 0.5f * std::sin(a1)};
        glm::vec3 t0 = b0 + glm::vec3(0, 2, 0), t1 = b1 + glm::vec3(0, 2, 0);
        glm::vec3 n0 = glm::normalize(glm::vec3(b0.x, 0, b0.z)),
                  n1 = glm::normalize(glm::vec3(b1.x, 0, b1.z));
        for (auto [p, nn] : {std::pair{b0, n0}, {t0, n0}, {t1, n1}, {b0, n0}, {t1, n1}, {b1, n1}})
            put(p, nn);
        for (float y : {-1.0f, 1.0f}) {
            glm::vec3 c{0, y, 0}, p0{b0.x, y, b0.z}, p1{b1.x, y, b1.z};
            for (glm::vec3 p : {c, p0, p1}) put(p, {0, y, 0});
        }
    }
    return v;
}

std::vector<ModelVertex> arrowMesh() {
    std::vector<ModelVertex> v;
    auto tri = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c) {
        for (glm::vec3 p : {a, b, c}) v.push_back({{p.x, p.y, p.z}, {0, 1, 0}, {}});
    };
    // Shaft from z = -0.5 to 0.1, head from 0.1 to 0.5.
    tri({-0.15f, 0, -0.5f}, {0.15f, 0, -0.5f}, {0.15f, 0, 0.1f});
    tri({-0.15f, 0, -0.5f}, {0.15f, 0, 0.1f}, {-0.15f, 0, 0.1f});
    tri({-0.4f, 0, 0.1f}, {0.4f, 0, 0.1f}, {0, 0, 0.5f});
    return v;
}

glm::mat4 localMatrix(const Transform& t) {
    glm::mat4 m = glm::translate(glm::mat4(1), {t.position.x, t.position.y, t.position.z});
    m = glm::rotate(m, glm::radians(t.rotation.y), {0, 1, 0});
    m = glm::rotate(m, glm::radians(t.rotation.x), {1, 0, 0});
    m = glm::rotate(m, glm::radians(t.rotation.z), {0, 0, 1});
    return glm::scale(m, {t.scale.x, t.scale.y, t.scale.z});
}

glm::mat4 worldMatrix(const Object& o) {
    glm::mat4 m = localMatrix(o.transform());
    for (const Object* p = o.parent(); p; p = p->parent()) m = localMatrix(p->transform()) * m;
    return m;
}

int uniform(unsigned program, const char* name) {
    return glGetUniformLocation(program, name);
}

void setRepeat(const Texture& t) {
    glBindTexture(GL_TEXTURE_2D, t.id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

}  // namespace

Pass3D::Pass3D(SpriteCache& sprites, std::string assetDir)
    : sprites_(sprites), assetDir_(std::move(assetDir)) {}

// Made when a scene first shows a camera: a window that only ever shows
// menus pays neither the compiles nor the shadow map.
void Pass3D::setUp() {
    if (ready_) return;
    ready_ = true;
    auto build = [&](Lit& lit, const char* defines, const char* name) {
        std::string fragment = std::string(defines) + kFragment;
        lit.id = linkProgram(kVertex, fragment.c_str(), name);
        if (!lit.id) return;
        for (auto [at, uniformName] : {std::pair{&lit.viewProj, "uViewProj"},
                                       {&lit.lightViewProj, "uLightViewProj"},
                                       {&lit.base, "uBase"},
                                       {&lit.paint, "uPaint"},
                                       {&lit.alphaCut, "uAlphaCut"},
                                       {&lit.tex, "uTex"},
                                       {&lit.shadow, "uShadow"},
                                       {&lit.shadows, "uShadows"},
                                       {&lit.toSun, "uToSun"},
                                       {&lit.sunColor, "uSunColor"},
                                       {&lit.sky, "uSky"},
                                       {&lit.ground, "uGround"},
                                       {&lit.fog, "uFog"},
                                       {&lit.fogScale, "uFogScale"},
                                       {&lit.eye, "uEye"},
                                       {&lit.texel, "uTexel"}})
            *at = uniform(lit.id, uniformName);
    };
    build(textured_, "", "3D pass");
    build(plain_, "#define PLAIN\n", "3D pass, plain colours");
    build(ground_, "#define GROUND\n", "3D pass, ground");
    depthProgram_ = linkProgram(kDepthVertex, kDepthFragment, "3D shadow pass");
    skyProgram_ = linkProgram(kSkyVertex, kSkyFragment, "sky");
    presentProgram_ = linkProgram(kPresentVertex, kPresentFragment, "3D scene stretched");
    // Mesa keeps the GLSL built-in functions it parsed for these (about 6 MB)
    // until told the compiler is done with; a later compile parses them again.
    glReleaseShaderCompiler();
    glGenBuffers(1, &instanceVbo_);
    glGenVertexArrays(1, &skyVao_);
    glGenVertexArrays(1, &roadVao_);
    glGenBuffers(1, &roadVbo_);
    glBindVertexArray(roadVao_);
    glBindBuffer(GL_ARRAY_BUFFER, roadVbo_);
    glEnableVertexAttribArray(kPos);
    glVertexAttribPointer(kPos, 3, GL_FLOAT, GL_FALSE, sizeof(RoadVertex), nullptr);
    glEnableVertexAttribArray(kUv);
    glVertexAttribPointer(kUv, 2, GL_FLOAT, GL_FALSE, sizeof(RoadVertex),
                          reinterpret_cast<void*>(3 * sizeof(float)));
    glBindVertexArray(0);

    makeShadowMap();
}

// One modest shadow map, its side as the quality asks; linear filtering
// gives each lookup a 2×2 blend.
void Pass3D::makeShadowMap() {
    if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
    if (shadowTex_) glDeleteTextures(1, &shadowTex_);
    shadowFbo_ = shadowTex_ = 0;
    shadowSize_ = quality_.shadowSize;
    glGenTextures(1, &shadowTex_);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize_, shadowSize_, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &shadowFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    if (!framebufferComplete()) {
        logError("The shadow map cannot be drawn into; shadows are off");
        glDeleteFramebuffers(1, &shadowFbo_);
        shadowFbo_ = 0;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<unsigned>(previous));
}

Pass3D::~Pass3D() {
    release();
}

// What setUp() and the models made, and the lists of the last frame: the
// software renderer keeps the shadow map, the models' buffers and every
// compiled program in the process's memory.
void Pass3D::release() {
    if (!holdsGpuWork()) return;
    ready_ = false;
    framesWithoutCamera_ = 0;
    for (auto& [name, m] : models_) {
        for (Part& p : m.parts) destroyTexture(p.texture);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ebo);
        glDeleteVertexArrays(1, &m.vao);
    }
    models_.clear();
    glDeleteBuffers(1, &instanceVbo_);
    glDeleteBuffers(1, &roadVbo_);
    glDeleteVertexArrays(1, &roadVao_);
    glDeleteVertexArrays(1, &skyVao_);
    if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
    glDeleteTextures(1, &shadowTex_);
    for (unsigned p :
         {textured_.id, plain_.id, ground_.id, depthProgram_, skyProgram_, presentProgram_})
        glDeleteProgram(p);
    instanceVbo_ = roadVbo_ = roadVao_ = skyVao_ = shadowFbo_ = shadowTex_ = 0;
    textured_ = plain_ = ground_ = Lit{};
    depthProgram_ = skyProgram_ = presentProgram_ = 0;
    releaseSceneTarget();
    using_ = nullptr;
    shadowSize_ = 0;
    std::vector<Instance>().swap(instances_);
    std::vector<Instance>().swap(seen_);
    std::vector<Instance>().swap(cast_);
    std::vector<float>().swap(instanceData_);
    roads_.clear();
    giveBackFreeMemorySoon();
}

int Pass3D::noCamera() {
    if (holdsGpuWork() && ++framesWithoutCamera_ >= kKeepFrames) release();
    return 0;
}

Pass3D::GpuModel* Pass3D::model(const std::string& name, const std::string& builtIn) {
    std::string key = name.empty() ? "mesh:" + builtIn : name;
    auto it = models_.find(key);
    if (it != models_.end()) return it->second.vao ? &it->second : nullptr;
    GpuModel& g = models_[key];

    std::vector<ModelBatch> batches;
    std::vector<ModelMaterial> materials;
    if (name.empty()) {
        ModelBatch b;
        b.vertices = builtIn == "plane"      ? planeMesh()
                     : builtIn == "cylinder" ? cylinderMesh()
                     : builtIn == "arrow"    ? arrowMesh()
                                             : boxMesh();
        for (std::size_t i = 0; i < b.vertices.size(); ++i)
            b.indices.push_back(static_cast<std::uint32_t>(i));
        batches.push_back(std::move(b));
    } else {
        auto m = findModel(assetDir_, name);  // logs a failure once
        if (!m) return nullptr;
        batches = bakeModel(*m);
        materials = m->materials;
        g.cull = true;  // the model files wind every face counter-clockwise seen from outside
    }

    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
    for (const ModelBatch& b : batches) {
        Part part;
        part.first = static_cast<int>(indices.size());
        part.count = static_cast<int>(b.indices.size());
        auto base = static_cast<std::uint32_t>(vertices.size() / 8);
        for (const ModelVertex& v : b.vertices) {
            vertices.insert(vertices.end(), {v.position.x, v.position.y, v.position.z, v.normal.x,
                                             v.normal.y, v.normal.z, v.uv.x, v.uv.y});
            g.radius = std::max(g.radius, v.position.length());
        }
        for (std::uint32_t i : b.indices) indices.push_back(base + i);
        if (b.material >= 0) {
            const ModelMaterial& mat = materials[static_cast<std::size_t>(b.material)];
            Color c = mat.baseColor;
            std::copy_n(&c.r, 4, part.color);
            part.signFace = mat.name == "SignFace";
            part.paint = mat.name == "Paint";
            std::string error;
            if (!mat.textureData.empty())
                part.texture =
                    decodeTexture(mat.textureData.data(), mat.textureData.size(), &error);
            else if (!mat.texture.empty())
                part.texture = loadTextureFile(mat.texture, &error);
            if (part.texture) setRepeat(part.texture);
            if (!error.empty())
                logError("Model '" + name + "': the picture of material '" + mat.name +
                         "' cannot be drawn: " + error);
        }
        g.parts.push_back(std::move(part));
    }

    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ebo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                 vertices.data(), GL_STATIC_DRAW);
    const GLsizei stride = 8 * sizeof(float);
    glEnableVertexAttribArray(kPos);
    glVertexAttribPointer(kPos, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(kNormal);
    glVertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(kUv);
    glVertexAttribPointer(kUv, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(6 * sizeof(float)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    for (unsigned i = 0; i < 9; ++i) {
        glEnableVertexAttribArray(kInstance + i);
        glVertexAttribDivisor(kInstance + i, 1);
    }
    glBindVertexArray(0);
    return &g;
}

void Pass3D::drawModels(const std::vector<Instance>& list, std::size_t base, bool shadowPass) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    std::size_t i = 0;
    while (i < list.size()) {
        GpuModel* m = list[i].model;
        std::size_t end = i;
        while (end < list.size() && list[end].model == m) ++end;
        glBindVertexArray(m->vao);
        // The scenes' world is left-handed (x right, y up, z forward), so the
        // view mirrors it and an outward face turns clockwise on the screen.
        glFrontFace(GL_CW);
        if (m->cull && !shadowPass)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
        // Points the instance attributes at the instances [first, first + count).
        auto drawRange = [&](std::size_t first, std::size_t count, const Part& p) {
            auto offset = (base + first) * kInstanceFloats * sizeof(float);
            for (unsigned c = 0; c < 4; ++c)
                glVertexAttribPointer(kInstance + c, 4, GL_FLOAT, GL_FALSE,
                                      kInstanceFloats * sizeof(float),
                                      reinterpret_cast<void*>(offset + c * 4 * sizeof(float)));
            glVertexAttribPointer(kTint, 4, GL_FLOAT, GL_FALSE, kInstanceFloats * sizeof(float),
                                  reinterpret_cast<void*>(offset + 16 * sizeof(float)));
            glVertexAttribPointer(kPaint, 4, GL_FLOAT, GL_FALSE, kInstanceFloats * sizeof(float),
                                  reinterpret_cast<void*>(offset + 20 * sizeof(float)));
            for (unsigned c = 0; c < 3; ++c)
                glVertexAttribPointer(
                    kNormalMatrix + c, 3, GL_FLOAT, GL_FALSE, kInstanceFloats * sizeof(float),
                    reinterpret_cast<void*>(offset + (24 + 3 * c) * sizeof(float)));
            glDrawElementsInstanced(GL_TRIANGLES, p.count, GL_UNSIGNED_INT,
                                    reinterpret_cast<void*>(p.first * sizeof(std::uint32_t)),
                                    static_cast<GLsizei>(count));
            ++drawCalls_;
        };
        for (const Part& p : m->parts) {
            if (!shadowPass) {
                const Lit& lit = p.signFace || p.texture ? textured_ : plain_;
                if (&lit != using_) {
                    glUseProgram(lit.id);
                    using_ = &lit;
                }
                glUniform4fv(lit.base, 1, p.color);
                glUniform1f(lit.alphaCut, p.signFace ? 0.5f : -1.0f);
                glUniform1i(lit.paint, p.paint ? 1 : 0);
            }
            if (!p.signFace) {
                if (!shadowPass && p.texture) glBindTexture(GL_TEXTURE_2D, p.texture.id);
                drawRange(i, end - i, p);
                continue;
            }
            if (shadowPass) continue;  // the plate behind a face casts its shadow
            // Sign faces: one run per picture (instances are sorted by it).
            for (std::size_t k = i; k < end;) {
                std::size_t run = k;
                while (run < end && list[run].face == list[k].face) ++run;
                if (list[k].face && *list[k].face) {
                    glBindTexture(GL_TEXTURE_2D, list[k].face->id);
                    drawRange(k, run - k, p);
                }
                k = run;
            }
        }
        i = end;
    }
}

void Pass3D::drawRoads() {
    // Road vertices carry world positions: an identity instance, plain tint.
    glDisable(GL_CULL_FACE);
    glBindVertexArray(roadVao_);
    glVertexAttrib3f(kNormal, 0, 1, 0);
    for (unsigned c = 0; c < 4; ++c)
        glVertexAttrib4f(kInstance + c, c == 0, c == 1, c == 2, c == 3);
    glVertexAttrib4f(kTint, 1, 1, 1, 1);
    glVertexAttrib4f(kPaint, 0, 0, 0, 0);
    for (unsigned c = 0; c < 3; ++c) glVertexAttrib3f(kNormalMatrix + c, c == 0, c == 1, c == 2);
    const float white[4] = {1, 1, 1, 1};
    glUseProgram(ground_.id);
    using_ = &ground_;
    glUniform4fv(ground_.base, 1, white);
    glUniform1i(ground_.paint, 0);
    glUniform1f(ground_.alphaCut, 0.01f);
    glBindBuffer(GL_ARRAY_BUFFER, roadVbo_);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Surfaces from the top layer down (each hides what lies under it from
    // the shading), then the see-through markings over them.
    std::vector<int> order;
    for (auto& [kind, vertices] : roads_)
        if (!kRoadKinds[kind].marking) order.push_back(kind);
    std::stable_sort(order.begin(), order.end(),
                     [](int a, int b) { return kRoadKinds[a].layer > kRoadKinds[b].layer; });
    for (auto& [kind, vertices] : roads_)
        if (kRoadKinds[kind].marking) order.push_back(kind);
    for (int kind : order) {
        std::vector<RoadVertex>& vertices = roads_[kind];
        const RoadKind& k = kRoadKinds[kind];
        const Texture& t = sprites_.get(k.texture);
        if (!t || vertices.empty()) continue;
        setRepeat(t);
        // One mip level per lookup: the ground covers most of the screen.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        glPolygonOffset(-1.0f * static_cast<float>(k.layer), -4.0f * static_cast<float>(k.layer));
        if (k.marking) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
        }
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(RoadVertex)),
                     vertices.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
        ++drawCalls_;
        if (k.marking) {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
        }
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
}

int Pass3D::coveredRows(const glm::mat4& viewProj, int w, int h) {
    // Each opaque piece as a polygon in the viewport's pixels: clipped in
    // front of the near plane and a little short of the far one (so every
    // pixel it covers has a depth below the sky's), its edges kept with the
    // side the inside lies on.
    struct Edge {
        glm::vec2 a, n;  // a point on the edge, the normal pointing inside
    };
    std::vector<std::vector<Edge>> pieces;
    for (auto& [kind, vertices] : roads_) {
        const RoadKind& k = kRoadKinds[kind];
        if (k.marking || !sprites_.get(k.texture)) continue;  // see-through, or not drawn
        for (std::size_t i = 0; i + 6 <= vertices.size(); i += 6) {
            std::vector<glm::vec4> poly;
            for (std::size_t c : {0, 1, 2, 5}) {
                const RoadVertex& v = vertices[i + c];
                poly.push_back(viewProj * glm::vec4(v.x, v.y, v.z, 1));
            }
            for (float sign : {1.0f, -1.0f}) {  // near: z > -w; far: z < 0.999 w
                auto in = [&](const glm::vec4& p) {
                    return sign > 0 ? p.z + p.w : 0.999f * p.w - p.z;
                };
                std::vector<glm::vec4> out;
                for (std::size_t j = 0; j < poly.size(); ++j) {
                    const glm::vec4 &a = poly[j], &b = poly[(j + 1) % poly.size()];
                    float da = in(a), db = in(b);
                    if (da > 0) out.push_back(a);
                    if ((da > 0) != (db > 0)) out.push_back(a + (b - a) * (da / (da - db)));
                }
                poly = std::move(out);
            }
            if (poly.size() < 3) continue;
            std::vector<glm::vec2> px;
            for (const glm::vec4& p : poly) {
                if (p.w <= 0) break;
                px.push_back({(p.x / p.w * 0.5f + 0.5f) * static_cast<float>(w),
                              (p.y / p.w * 0.5f + 0.5f) * static_cast<float>(h)});
            }
            if (px.size() != poly.size()) continue;
            float area = 0;
            for (std::size_t j = 0; j < px.size(); ++j) {
                glm::vec2 a = px[j], b = px[(j + 1) % px.size()];
                area += a.x * b.y - b.x * a.y;
            }
            if (std::abs(area) < 1) continue;
            std::vector<Edge> edges;
            for (std::size_t j = 0; j < px.size(); ++j) {
                glm::vec2 d = px[(j + 1) % px.size()] - px[j];
                float len = glm::length(d);
                if (len < 1e-4f) continue;
                glm::vec2 n = glm::vec2(-d.y, d.x) / len * (area > 0 ? 1.0f : -1.0f);
                edges.push_back({px[j], n});
            }
            pieces.push_back(std::move(edges));
        }
    }
    // A row is covered when both ends, a pixel beyond the view's sides, lie
    // inside one piece at least two pixels from each of its edges (a convex
    // piece then holds every pixel centre between them, well clear of where
    // the rasterizer's rounding could matter).
    auto holds = [](const std::vector<Edge>& edges, glm::vec2 p) {
        for (const Edge& e : edges)
            if (glm::dot(p - e.a, e.n) < 2.0f) return false;
        return true;
    };
    int row = 0;
    std::size_t last = 0;
    for (; row < h; ++row) {
        float yc = static_cast<float>(row) + 0.5f;
        glm::vec2 left(-1.0f, yc), right(static_cast<float>(w) + 1.0f, yc);
        bool found = false;
        for (std::size_t n = 0; n < pieces.size() && !found; ++n) {
            std::size_t i = (last + n) % pieces.size();
            if (holds(pieces[i], left) && holds(pieces[i], right)) {
                found = true;
                last = i;
            }
        }
        if (!found) break;
    }
    return row;
}

void Pass3D::drawSky(const float* invViewProj, const float* eye, const float* zenith,
                     const float* horizon) {
    glUseProgram(skyProgram_);
    glUniformMatrix4fv(uniform(skyProgram_, "uInvViewProj"), 1, GL_FALSE, invViewProj);
    glUniform3fv(uniform(skyProgram_, "uEye"), 1, eye);
    glUniform3fv(uniform(skyProgram_, "uZenith"), 1, zenith);
    glUniform3fv(uniform(skyProgram_, "uHorizon"), 1, horizon);
    glBindVertexArray(skyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++drawCalls_;
}

void Pass3D::releaseSceneTarget() {
    if (scene_.fbo) glDeleteFramebuffers(1, &scene_.fbo);
    if (scene_.color) glDeleteTextures(1, &scene_.color);
    if (scene_.depth) glDeleteRenderbuffers(1, &scene_.depth);
    scene_ = {};
}

bool Pass3D::makeSceneTarget(int w, int h) {
    if (scene_.fbo && scene_.w == w && scene_.h == h) return true;
    releaseSceneTarget();
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenTextures(1, &scene_.color);
    glBindTexture(GL_TEXTURE_2D, scene_.color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &scene_.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, scene_.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glGenFramebuffers(1, &scene_.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, scene_.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scene_.color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, scene_.depth);
    bool complete = framebufferComplete();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<unsigned>(previous));
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!complete) {
        static bool reported = false;
        if (!reported) logError("The 3D scene cannot be drawn at a lower resolution; drawn whole");
        reported = true;
        releaseSceneTarget();
        return false;
    }
    scene_.w = w;
    scene_.h = h;
    return true;
}

int Pass3D::draw(Engine& engine, int x, int y, int w, int h) {
    drawCalls_ = 0;
    filled_ = false;
    Scene* scene = engine.scenes().activeScene();
    if (!scene || w <= 0 || h <= 0) return noCamera();
    Camera* camera = nullptr;
    Sun* sun = nullptr;
    instances_.clear();
    for (auto& [kind, v] : roads_) v.clear();
    int drawn = 0;
    for (auto& root : scene->roots())
        forEachObject(*root, [&](Object& o) {
            if (!o.activeInHierarchy()) return;
            MeshRenderer* mr = nullptr;
            SignBoard* board = nullptr;
            for (auto& c : o.components()) {
                if (!c->enabled()) continue;
                Component* comp = c.get();
                if (auto* cam = dynamic_cast<Camera*>(comp); cam && !camera) camera = cam;
                if (auto* s = dynamic_cast<Sun*>(comp); s && !sun) sun = s;
                if (auto* m = dynamic_cast<MeshRenderer*>(comp); m && !mr) mr = m;
                if (auto* b = dynamic_cast<SignBoard*>(comp); b && !board) board = b;
                if (auto* road = dynamic_cast<RoadPiece*>(comp)) {
                    int kind = roadKind(road->kind);
                    const RoadKind& k = kRoadKinds[kind];
                    glm::mat4 m = worldMatrix(o);
                    float hx = road->size.x / 2, hz = road->size.y / 2;
                    float sx = glm::length(glm::vec3(m[0])), sz = glm::length(glm::vec3(m[2]));
                    // Texture coordinates in metres of the ground, so pieces join up.
                    float u = k.tileAcross > 0 ? road->size.x * sx / k.tileAcross : 1;
                    float v = k.tileAlong > 0 ? road->size.y * sz / k.tileAlong : 1;
                    RoadVertex q[4];
                    const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
                    for (int i = 0; i < 4; ++i) {
                        glm::vec4 p = m * glm::vec4(corner[i][0] * hx, 0, corner[i][1] * hz, 1);
                        q[i] = {p.x, p.y, p.z, (corner[i][0] + 1) / 2 * u,
                                (1 - corner[i][1]) / 2 * v};
                    }
                    auto& list = roads_[kind];
                    for (int i : {0, 1, 2, 0, 2, 3}) list.push_back(q[i]);
                    ++drawn;
                }
            }
            if (!mr) return;
            Instance in{nullptr,
                        nullptr,
                        mr,
                        board,
                        {},
                        {mr->color.r, mr->color.g, mr->color.b, mr->color.a},
                        {mr->paint.r, mr->paint.g, mr->paint.b, mr->paint.a}};
            glm::mat4 m = worldMatrix(o);
            std::memcpy(in.matrix, glm::value_ptr(m), sizeof in.matrix);
            instances_.push_back(in);
        });
    if (!camera) return noCamera();
    framesWithoutCamera_ = 0;
    if (stepped_ && !ready_) {
        setUp();
        return 0;
    }
    setUp();
    if (!textured_.id || !plain_.id || !ground_.id) return 0;
    if (shadowSize_ != quality_.shadowSize) makeShadowMap();
    // The view the picture ends in; a lower quality draws the scene smaller
    // into a target of its own and stretches it over the view at the end.
    const int viewX = x, viewY = y, viewW = w, viewH = h;
    bool scaled = false;
    if (quality_.scale < 1 && presentProgram_) {
        int sw = std::max(1, static_cast<int>(std::lround(w * quality_.scale)));
        int sh = std::max(1, static_cast<int>(std::lround(h * quality_.scale)));
        if (makeSceneTarget(sw, sh)) {
            scaled = true;
            x = y = 0;
            w = sw;
            h = sh;
        }
    } else if (scene_.fbo) {
        releaseSceneTarget();
    }
    lastSceneW_ = w;
    lastSceneH_ = h;
    // Models and sign pictures are made only for a scene that shows them.
    std::size_t modelsBefore = models_.size();
    for (Instance& in : instances_) {
        in.model = model(in.renderer->model, in.renderer->mesh);
        if (in.model && in.board && in.board->sign) in.face = &sprites_.get(in.board->sign.name);
    }
    if (stepped_ && models_.size() != modelsBefore) return 0;
    if (stepped_) {
        long long loadsBefore = sprites_.loads();
        for (auto& [kind, v] : roads_)
            if (!v.empty()) sprites_.get(kRoadKinds[static_cast<std::size_t>(kind)].texture);
        if (sprites_.loads() != loadsBefore) return 0;
    }
    std::erase_if(instances_, [](const Instance& in) { return !in.model; });
    drawn += static_cast<int>(instances_.size());
    std::stable_sort(instances_.begin(), instances_.end(),
                     [](const Instance& a, const Instance& b) {
                         return a.model != b.model ? a.model < b.model : a.face < b.face;
                     });
    glm::mat4 camWorld = worldMatrix(camera->object());
    // Undo the camera's scale; then look down +z, as the scripts' engine does.
    for (int i = 0; i < 3; ++i) camWorld[i] = glm::normalize(camWorld[i]);
    glm::vec3 eye(camWorld[3]);
    glm::vec3 forward = glm::normalize(glm::vec3(camWorld[2]));
    glm::mat4 view = glm::scale(glm::mat4(1), {1, 1, -1}) * glm::inverse(camWorld);
    // A cheaper quality sees less far, the haze closing in so nothing ends in a line.
    float farClip = camera->farClip;
    if (quality_.viewDistance > 0) farClip = std::min(farClip, quality_.viewDistance);
    glm::mat4 proj = glm::perspective(glm::radians(camera->fieldOfView),
                                      static_cast<float>(viewW) / static_cast<float>(viewH),
                                      camera->nearClip, std::max(farClip, camera->nearClip * 2));
    glm::mat4 viewProj = proj * view;

    // The light: a Sun of the scene, or a default afternoon sun.
    Sun fallback;
    const Sun& light = sun ? *sun : fallback;
    glm::vec3 sunDir = glm::normalize(glm::vec3(-0.45f, -0.8f, 0.4f));
    if (sun) {
        glm::vec3 f = glm::vec3(worldMatrix(sun->object())[2]);
        if (glm::length(f) > 0) sunDir = glm::normalize(f);
    }
    glm::vec3 toSun = -sunDir;
    glm::vec3 sunColor =
        glm::vec3(light.color.r, light.color.g, light.color.b) * light.intensity * 0.8f;
    Color bg = camera->background;
    glm::vec3 zenith(bg.r, bg.g, bg.b);
    glm::vec3 horizon = glm::mix(zenith, glm::vec3(0.92f, 0.93f, 0.92f), 0.55f);

    // Shadow map over a square ahead of the camera, snapped to whole texels.
    bool shadows = light.shadows && shadowFbo_ && toSun.y > 0.05f && quality_.shadowReach > 0;
    const float shadowDistance = std::max(light.shadowDistance * quality_.shadowReach, 1.0f);
    glm::mat4 lightViewProj(1);
    GLint previousFbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFbo);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    if (shadows) {
        float d = shadowDistance;
        glm::vec3 flat = glm::vec3(forward.x, 0, forward.z);
        flat = glm::length(flat) > 1e-3f ? glm::normalize(flat) : glm::vec3(0, 0, 1);
        glm::vec3 focus = glm::vec3(eye.x, 0, eye.z) + flat * (d * 0.6f);
        glm::vec3 up = std::abs(sunDir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        glm::mat4 lightView = glm::lookAt(glm::vec3(0), sunDir, up);
        glm::vec4 f = lightView * glm::vec4(focus, 1);
        float texel = 2 * d / static_cast<float>(shadowSize_);
        f.x = std::floor(f.x / texel) * texel;
        f.y = std::floor(f.y / texel) * texel;
        glm::mat4 lightProj =
            glm::ortho(f.x - d, f.x + d, f.y - d, f.y + d, -f.z - 150, -f.z + 150);
        lightViewProj = lightProj * lightView;
    }

    // What each pass draws: the instances inside its view, uploaded together.
    auto sphere = [](const Instance& in) {
        glm::mat4 m = glm::make_mat4(in.matrix);
        float scale = std::max({glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])),
                                glm::length(glm::vec3(m[2]))});
        return glm::vec4(glm::vec3(m[3]), in.model->radius * scale);
    };
    auto inside = [](const glm::mat4& clip, glm::vec4 sp) {
        glm::mat4 t = glm::transpose(clip);  // rows of the clip matrix
        for (int i = 0; i < 3; ++i)
            for (float sign : {1.0f, -1.0f}) {
                glm::vec4 plane = t[3] + sign * t[i];
                float len = glm::length(glm::vec3(plane));
                if (glm::dot(glm::vec3(plane), glm::vec3(sp)) + plane.w < -sp.w * len) return false;
            }
        return true;
    };
    // A caster's shadow matters only where it falls on something the camera
    // sees: the sphere round it, swept along the light down to the lowest
    // thing drawn, must reach into the camera's view. The margin covers the
    // texels a lookup blends and the lookup's lift off the surface.
    glm::vec4 viewPlanes[6];
    {
        glm::mat4 t = glm::transpose(viewProj);
        for (int i = 0; i < 6; ++i) {
            glm::vec4 plane = t[3] + (i % 2 ? -1.0f : 1.0f) * t[i / 2];
            viewPlanes[i] = plane / glm::length(glm::vec3(plane));
        }
    }
    float lowest = std::numeric_limits<float>::max();
    if (shadows) {
        for (const Instance& in : instances_) {
            glm::vec4 sp = sphere(in);
            lowest = std::min(lowest, sp.y - sp.w);
        }
        for (auto& [kind, vertices] : roads_)
            for (const RoadVertex& v : vertices) lowest = std::min(lowest, v.y);
    }
    float margin = 3 * 2 * shadowDistance / static_cast<float>(shadowSize_) + 0.05f;
    auto shadowSeen = [&](glm::vec4 sp) {
        float r = sp.w + margin;
        glm::vec3 top(sp);
        float drop = std::max(top.y + r - lowest, 0.0f) / -sunDir.y;
        glm::vec3 bottom = top + sunDir * drop;
        for (const glm::vec4& plane : viewPlanes)
            if (glm::dot(glm::vec3(plane), top) + plane.w < -r &&
                glm::dot(glm::vec3(plane), bottom) + plane.w < -r)
                return false;
        return true;
    };
    seen_.clear();
    cast_.clear();
    std::map<const GpuModel*, float> nearest;
    for (const Instance& in : instances_) {
        glm::vec4 sp = sphere(in);
        if (inside(viewProj, sp)) {
            seen_.push_back(in);
            float d = std::max(glm::distance(glm::vec3(sp), eye) - sp.w, 0.0f);
            seen_.back().order = d;
            auto [it, added] = nearest.emplace(in.model, d);
            if (!added) it->second = std::min(it->second, d);
        }
        if (shadows && inside(lightViewProj, sp) && shadowSeen(sp)) cast_.push_back(in);
    }
    // Near things first, so that the depth test spares the shading of what
    // they hide: models by their nearest instance, instances near to far
    // (sign faces still in runs of one picture).
    std::stable_sort(seen_.begin(), seen_.end(), [&](const Instance& a, const Instance& b) {
        if (a.model != b.model) {
            float da = nearest[a.model], db = nearest[b.model];
            return da != db ? da < db : a.model < b.model;
        }
        return a.face != b.face ? a.face < b.face : a.order < b.order;
    });
    instanceData_.clear();
    for (const auto* list : {&seen_, &cast_})
        for (const Instance& in : *list) {
            instanceData_.insert(instanceData_.end(), in.matrix, in.matrix + 16);
            instanceData_.insert(instanceData_.end(), in.tint, in.tint + 4);
            instanceData_.insert(instanceData_.end(), in.paint, in.paint + 4);
            glm::mat3 n = glm::transpose(glm::inverse(glm::mat3(glm::make_mat4(in.matrix))));
            instanceData_.insert(instanceData_.end(), glm::value_ptr(n), glm::value_ptr(n) + 9);
        }
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceData_.size() * sizeof(float)),
                 instanceData_.data(), GL_STREAM_DRAW);

    if (shadows) {
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
        glViewport(0, 0, shadowSize_, shadowSize_);
        glClear(GL_DEPTH_BUFFER_BIT);
        glUseProgram(depthProgram_);
        glUniformMatrix4fv(uniform(depthProgram_, "uLightViewProj"), 1, GL_FALSE,
                           glm::value_ptr(lightViewProj));
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 3.0f);
        glDisable(GL_CULL_FACE);
        drawModels(cast_, seen_.size(), true);
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    if (scaled || shadows)
        glBindFramebuffer(GL_FRAMEBUFFER, scaled ? scene_.fbo : static_cast<unsigned>(previousFbo));

    glViewport(x, y, w, h);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    filled_ = true;

    glm::vec3 skyLight(light.skyAmbient.r, light.skyAmbient.g, light.skyAmbient.b);
    glm::vec3 groundLight(light.groundAmbient.r, light.groundAmbient.g, light.groundAmbient.b);
    float fogDistance = light.fogDistance;
    if (quality_.viewDistance > 0)
        fogDistance = std::min(fogDistance > 0 ? fogDistance : farClip, farClip * 0.3f);
    float fogScale = fogDistance > 0 ? 1.1f / fogDistance : 0.0f;
    for (const Lit* lit : {&ground_, &textured_, &plain_}) {
        glUseProgram(lit->id);
        glUniformMatrix4fv(lit->viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
        glUniformMatrix4fv(lit->lightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj));
        glUniform1i(lit->tex, 0);
        glUniform1i(lit->shadow, 1);
        glUniform1i(lit->shadows, !shadows ? 0 : quality_.softShadows ? 2 : 1);
        glUniform3fv(lit->toSun, 1, glm::value_ptr(toSun));
        glUniform3fv(lit->sunColor, 1, glm::value_ptr(sunColor));
        glUniform1f(lit->texel, 1.0f / static_cast<float>(shadowSize_));
        glUniform3fv(lit->sky, 1, glm::value_ptr(skyLight));
        glUniform3fv(lit->ground, 1, glm::value_ptr(groundLight));
        glUniform3fv(lit->fog, 1, glm::value_ptr(horizon));
        glUniform1f(lit->fogScale, fogScale);
        glUniform3fv(lit->eye, 1, glm::value_ptr(eye));
    }
    using_ = &plain_;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glActiveTexture(GL_TEXTURE0);

    // Near things first, so the software renderer's depth test spares it
    // shading what they cover: models, then the ground, then the sky.
    drawModels(seen_, 0, false);
    drawRoads();
    glDepthFunc(GL_LEQUAL);
    glm::mat4 invViewProj = glm::inverse(viewProj);
    // The sky passes the depth test only where nothing was drawn; the rows
    // from the bottom up that ground pieces cover from edge to edge need not
    // be rasterized for it at all.
    int covered = coveredRows(viewProj, w, h);
    if (covered > 0) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y + covered, w, h - covered);
    }
    if (covered < h)
        drawSky(glm::value_ptr(invViewProj), glm::value_ptr(eye), glm::value_ptr(zenith),
                glm::value_ptr(horizon));
    glDisable(GL_SCISSOR_TEST);
    glDepthFunc(GL_LESS);

    if (scaled) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<unsigned>(previousFbo));
        glViewport(viewX, viewY, viewW, viewH);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glUseProgram(presentProgram_);
        glUniform1i(glGetUniformLocation(presentProgram_, "uScene"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, scene_.color);
        glBindVertexArray(skyVao_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++drawCalls_;
    }

    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glDisable(GL_POLYGON_OFFSET_FILL);
    return drawn;
}

}  // namespace ll
