#include "platform/render/mesh.h"

namespace ll {

void Camera::bind(ClassBuilder<Camera>& b) {
    b.field("fieldOfView", &Camera::fieldOfView)
        .field("nearClip", &Camera::nearClip)
        .field("farClip", &Camera::farClip)
        .field("background", &Camera::background);
}

void MeshRenderer::bind(ClassBuilder<MeshRenderer>& b) {
    b.field("mesh", &MeshRenderer::mesh)
        .field("model", &MeshRenderer::model)
        .field("color", &MeshRenderer::color);
}

void registerRenderComponents() {
    registerClass<Camera>("Camera");
    registerClass<MeshRenderer>("MeshRenderer");
}

}  // namespace ll
