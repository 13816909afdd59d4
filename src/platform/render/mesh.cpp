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
        .field("color", &MeshRenderer::color)
        .field("paint", &MeshRenderer::paint);
}

void Sun::bind(ClassBuilder<Sun>& b) {
    b.field("color", &Sun::color)
        .field("intensity", &Sun::intensity)
        .field("skyAmbient", &Sun::skyAmbient)
        .field("groundAmbient", &Sun::groundAmbient)
        .field("shadows", &Sun::shadows)
        .field("shadowDistance", &Sun::shadowDistance)
        .field("fogDistance", &Sun::fogDistance);
}

void RoadPiece::bind(ClassBuilder<RoadPiece>& b) {
    b.field("kind", &RoadPiece::kind).field("size", &RoadPiece::size);
}

void SignBoard::bind(ClassBuilder<SignBoard>& b) {
    b.field("sign", &SignBoard::sign);
}

void registerRenderComponents() {
    registerClass<Camera>("Camera");
    registerClass<MeshRenderer>("MeshRenderer");
    registerClass<Sun>("Sun");
    registerClass<RoadPiece>("RoadPiece");
    registerClass<SignBoard>("SignBoard");
}

}  // namespace ll
