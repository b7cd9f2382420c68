/*
 * Registers the fields of SceneLook and TrailRenderer by name and tracks a trail's motion:
 * LateUpdate shifts the last two positions, and Segment turns them into streak ends.
 */
#include "engine/gfx/renderer.h"

#include <glm/geometric.hpp>

#include "engine/scene/registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"

namespace engine {

IC_REGISTER_DECL(SceneLook, t) {
    t.Field("skyTop", &SceneLook::skyTop)
        .Field("skyHorizon", &SceneLook::skyHorizon)
        .Field("fogColor", &SceneLook::fogColor)
        .Field("fogStart", &SceneLook::fogStart)
        .Field("fogEnd", &SceneLook::fogEnd)
        .Field("lightDirection", &SceneLook::lightDirection)
        .Field("lightColor", &SceneLook::lightColor)
        .Field("ambientColor", &SceneLook::ambientColor)
        .Field("specular", &SceneLook::specular)
        .Field("shadows", &SceneLook::shadows)
        .Field("shadowDistance", &SceneLook::shadowDistance);
}

IC_REGISTER_DECL(TrailRenderer, t) {
    t.Field("length", &TrailRenderer::length)
        .Field("width", &TrailRenderer::width)
        .Field("color", &TrailRenderer::color)
        .Field("maxStep", &TrailRenderer::maxStep);
}

void TrailRenderer::OnEnable() {
    // Forgets the old position, so an object enabled again elsewhere draws no streak across the
    // gap.
    placed_ = false;
}

void TrailRenderer::LateUpdate() {
    const glm::vec3 p = transform().Position();
    // On the first update after enabling both positions coincide, which Segment reports as no
    // streak.
    previous_ = placed_ ? current_ : p;
    current_ = p;
    placed_ = true;
}

bool TrailRenderer::Segment(glm::vec3& from, glm::vec3& to) const {
    if (!placed_) return false;
    const glm::vec3 d = current_ - previous_;
    const float n = glm::length(d);
    if (n <= 1e-4f || n > maxStep || length <= 0) return false;
    to = current_;
    // With length 2, a 5-unit step is cut to its last 2 units (d * 0.4); a 1-unit step is kept
    // whole.
    from = n > length ? current_ - d * (length / n) : previous_;
    return true;
}

}  // namespace engine
