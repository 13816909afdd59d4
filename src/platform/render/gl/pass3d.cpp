#include "platform/render/gl/pass3d.h"

#include "platform/app/engine.h"
#include "platform/render/gl/shader.h"
#include "platform/render/mesh.h"

#include <epoxy/gl.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>

namespace ll {

namespace {

const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uMvp; uniform mat4 uModel;
out vec3 vNormal;
void main() {
    vNormal = mat3(transpose(inverse(uModel))) * aNormal;
    gl_Position = uMvp * vec4(aPos, 1.0);
}
)";

const char* kFragment = R"(#version 330 core
in vec3 vNormal;
uniform vec4 uColor; uniform vec3 uLight;
out vec4 frag;
void main() {
    vec3 n = normalize(vNormal);
    float sun = max(dot(n, -uLight), 0.0);
    vec3 ambient = mix(vec3(0.32, 0.30, 0.28), vec3(0.45, 0.50, 0.58), n.y * 0.5 + 0.5);
    frag = vec4(uColor.rgb * (ambient + 0.75 * sun), uColor.a);
}
)";

// A quad; its normal points away from the mesh's centre (up for a flat one).
void face(std::vector<float>& v, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
    glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
    glm::vec3 centre = (a + b + c + d) * 0.25f;
    float side = glm::dot(n, centre);
    if (side < 0 || (side == 0 && n.y < 0)) n = -n;
    for (glm::vec3 p : {a, b, c, a, c, d}) v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
}

std::vector<float> boxMesh() {
    std::vector<float> v;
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

std::vector<float> planeMesh() {
    std::vector<float> v;
    face(v, {-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f});
    return v;
}

std::vector<float> cylinderMesh() {
    std::vector<float> v;
    const int n = 24;
    for (int i = 0; i < n; ++i) {
        float a0 = 6.2831853f * i / n, a1 = 6.2831853f * (i + 1) / n;
        glm::vec3 b0{0.5f * std::cos(a0), -1, 0.5f * std::sin(a0)},
            b1{0.5f * std::cos(a1), -1, 0.5f * std::sin(a1)};
        glm::vec3 t0 = b0 + glm::vec3(0, 2, 0), t1 = b1 + glm::vec3(0, 2, 0);
        glm::vec3 n0 = glm::normalize(glm::vec3(b0.x, 0, b0.z)),
                  n1 = glm::normalize(glm::vec3(b1.x, 0, b1.z));
        for (auto [p, nn] : {std::pair{b0, n0}, {t0, n0}, {t1, n1}, {b0, n0}, {t1, n1}, {b1, n1}})
            v.insert(v.end(), {p.x, p.y, p.z, nn.x, nn.y, nn.z});
        for (float y : {-1.0f, 1.0f}) {
            glm::vec3 c{0, y, 0}, p0{b0.x, y, b0.z}, p1{b1.x, y, b1.z};
            for (glm::vec3 p : {c, p0, p1}) v.insert(v.end(), {p.x, p.y, p.z, 0, y, 0});
        }
    }
    return v;
}

std::vector<float> arrowMesh() {
    std::vector<float> v;
    auto tri = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c) {
        for (glm::vec3 p : {a, b, c}) v.insert(v.end(), {p.x, p.y, p.z, 0, 1, 0});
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

}  // namespace

Pass3D::Pass3D() {
    program_ = linkProgram(kVertex, kFragment, "3D pass");
    uMvp_ = glGetUniformLocation(program_, "uMvp");
    uModel_ = glGetUniformLocation(program_, "uModel");
    uColor_ = glGetUniformLocation(program_, "uColor");
    uLight_ = glGetUniformLocation(program_, "uLight");
    box_ = upload(boxMesh());
    plane_ = upload(planeMesh());
    cylinder_ = upload(cylinderMesh());
    arrow_ = upload(arrowMesh());
}

Pass3D::~Pass3D() {
    for (Mesh* m : {&box_, &plane_, &cylinder_, &arrow_}) {
        glDeleteBuffers(1, &m->vbo);
        glDeleteVertexArrays(1, &m->vao);
    }
    glDeleteProgram(program_);
}

Pass3D::Mesh Pass3D::upload(const std::vector<float>& vertices) {
    Mesh m;
    m.count = static_cast<int>(vertices.size() / 6);
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                 vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                          reinterpret_cast<void*>(3 * sizeof(float)));
    glBindVertexArray(0);
    return m;
}

int Pass3D::draw(Engine& engine, int x, int y, int w, int h) {
    Scene* scene = engine.scenes().activeScene();
    if (!scene || !program_ || w <= 0 || h <= 0) return 0;
    Camera* camera = nullptr;
    std::vector<MeshRenderer*> meshes;
    for (auto& root : scene->roots())
        forEachObject(*root, [&](Object& o) {
            if (!o.activeInHierarchy()) return;
            for (auto& c : o.components()) {
                if (!c->enabled()) continue;
                if (auto* cam = dynamic_cast<Camera*>(c.get()); cam && !camera) camera = cam;
                if (auto* mr = dynamic_cast<MeshRenderer*>(c.get())) meshes.push_back(mr);
            }
        });
    if (!camera) return 0;

    glm::mat4 camWorld = worldMatrix(camera->object());
    // Undo the camera's scale; then look down +z, as the scripts' engine does.
    for (int i = 0; i < 3; ++i) camWorld[i] = glm::normalize(camWorld[i]);
    glm::mat4 view = glm::scale(glm::mat4(1), {1, 1, -1}) * glm::inverse(camWorld);
    glm::mat4 proj = glm::perspective(glm::radians(camera->fieldOfView),
                                      static_cast<float>(w) / static_cast<float>(h),
                                      camera->nearClip, camera->farClip);

    glViewport(x, y, w, h);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    Color bg = camera->background;
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glUseProgram(program_);
    glm::vec3 light = glm::normalize(glm::vec3(-0.4f, -1.0f, 0.5f));
    glUniform3fv(uLight_, 1, glm::value_ptr(light));
    int drawn = 0;
    for (MeshRenderer* mr : meshes) {
        const Mesh* m = mr->mesh == "plane"      ? &plane_
                        : mr->mesh == "cylinder" ? &cylinder_
                        : mr->mesh == "arrow"    ? &arrow_
                                                 : &box_;
        glm::mat4 model = worldMatrix(mr->object());
        glm::mat4 mvp = proj * view * model;
        glUniformMatrix4fv(uMvp_, 1, GL_FALSE, glm::value_ptr(mvp));
        glUniformMatrix4fv(uModel_, 1, GL_FALSE, glm::value_ptr(model));
        glUniform4f(uColor_, mr->color.r, mr->color.g, mr->color.b, mr->color.a);
        glBindVertexArray(m->vao);
        glDrawArrays(GL_TRIANGLES, 0, m->count);
        ++drawn;
    }
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
    return drawn;
}

}  // namespace ll
