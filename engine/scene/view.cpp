#include "engine/scene/view.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/scene/world.h"

namespace engine {

void Material::EnableKeyword(std::string_view k) {
    if (!IsKeywordEnabled(k)) keywords.emplace_back(k);
}

void Material::DisableKeyword(std::string_view k) {
    std::erase_if(keywords, [k](const std::string& x) { return x == k; });
}

bool Material::IsKeywordEnabled(std::string_view k) const {
    return std::find(keywords.begin(), keywords.end(), k) != keywords.end();
}

// A hit flashes a keyword on mid-fight, often for the first time in the renderer's life.
void MeshRenderer::Joined(World&) {
    material.keywords.reserve(2);
}

void Material::Describe(RecordBuilder<Material>& r) {
    r.Field("color", &Material::color)
        .Field("emission", &Material::emission)
        .Field("emissionColor", &Material::emissionColor)
        .Field("keywords", &Material::keywords);
}

namespace {
// The enabled cameras of a world in creation order, kept up to date by their hooks: the aim
// assist asks for the main camera every frame, and a search of every behaviour would cost.
struct CameraList {
    explicit CameraList(World&) {}
    std::vector<Camera*> cameras;
};
}  // namespace

void Camera::OnEnable() {
    auto& list = world().Service<CameraList>().cameras;
    auto at = std::find_if(list.begin(), list.end(),
                           [this](const Camera* c) { return c->serial_ > serial_; });
    list.insert(at, this);
}

void Camera::OnDisable() {
    std::erase(world().Service<CameraList>().cameras, this);
}

Camera* Camera::Main() {
    World* w = World::CurrentOrNull();
    if (!w) return nullptr;
    const auto& cameras = w->Service<CameraList>().cameras;
    for (Camera* c : cameras)
        if (c->object().CompareTag("MainCamera")) return c;
    return cameras.empty() ? nullptr : cameras.front();
}

glm::mat4 Camera::ViewMatrix() const {
    const glm::vec3 eye = transform().Position();
    // Left-handed: the camera looks along its own +Z with +Y up, as every object faces.
    return glm::lookAtLH(eye, eye + transform().Forward(), transform().Up());
}

glm::mat4 Camera::ProjectionMatrix(float aspect) const {
    if (orthographic) {
        const float h = orthographicSize, w = orthographicSize * aspect;
        return glm::orthoLH_NO(-w, w, -h, h, nearClip, farClip);
    }
    return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect, nearClip, farClip);
}

CameraProjection Camera::Projection() const {
    const Platform& p = world().platform();
    const float aspect =
        p.ScreenHeight() > 0 ? static_cast<float>(p.ScreenWidth()) / p.ScreenHeight() : 1.0f;
    return {ViewMatrix(), ProjectionMatrix(aspect)};
}

glm::vec3 CameraProjection::ToViewport(const glm::vec3& world) const {
    const glm::vec4 v = view * glm::vec4(world, 1);
    glm::vec4 clip = projection * v;
    // A point in the camera's own plane has no projection; keep the numbers finite.
    if (std::abs(clip.w) < 1e-6f) clip.w = clip.w < 0 ? -1e-6f : 1e-6f;
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return {(ndc.x + 1) * 0.5f, (ndc.y + 1) * 0.5f, v.z};
}

glm::vec3 Camera::WorldToViewportPoint(const glm::vec3& world) const {
    return Projection().ToViewport(world);
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& point) const {
    const Platform& p = world().platform();
    const glm::vec3 v = WorldToViewportPoint(point);
    return {v.x * static_cast<float>(p.ScreenWidth()), v.y * static_cast<float>(p.ScreenHeight()),
            v.z};
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
    const Platform& p = world().platform();
    const float w = static_cast<float>(std::max(1, p.ScreenWidth()));
    const float h = static_cast<float>(std::max(1, p.ScreenHeight()));
    const glm::vec2 ndc(screen.x / w * 2 - 1, screen.y / h * 2 - 1);
    const glm::mat4 inverse = glm::inverse(ProjectionMatrix(w / h));
    // The view-space ray through the pixel, scaled to the asked depth along the view axis.
    glm::vec4 nearPoint = inverse * glm::vec4(ndc, -1, 1);
    nearPoint /= nearPoint.w;
    glm::vec3 view;
    if (orthographic)
        view = glm::vec3(nearPoint.x, nearPoint.y, screen.z);
    else
        view = glm::vec3(nearPoint) * (screen.z / nearPoint.z);
    return glm::vec3(glm::inverse(ViewMatrix()) * glm::vec4(view, 1));
}

IC_REGISTER(MeshRenderer, t) {
    t.Field("mesh", &MeshRenderer::mesh);
    t.Field("size", &MeshRenderer::size);
    t.Field("center", &MeshRenderer::center);
    t.Field("material", &MeshRenderer::material);
}

IC_REGISTER(SkinnedMeshRenderer, t) {
    t.Inherit<MeshRenderer>();
}

IC_REGISTER(Camera, t) {
    t.Field("fieldOfView", &Camera::fieldOfView);
    t.Field("nearClip", &Camera::nearClip);
    t.Field("farClip", &Camera::farClip);
    t.Field("orthographic", &Camera::orthographic);
    t.Field("orthographicSize", &Camera::orthographicSize);
    t.Field("backgroundColor", &Camera::backgroundColor);
}

}  // namespace engine
