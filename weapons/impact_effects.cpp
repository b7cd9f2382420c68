/*
 * Moves one of two shared particle systems to the contact point, turns it against the round's
 * flight and emits a fixed burst there.
 */
#include "weapons/impact_effects.h"

#include <cmath>

#include "engine/motion/particles.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"

IC_REGISTER(ImpactEffects, t) {
    t.Instance(&ImpactEffects::Instance);
    t.Field("sparks", &ImpactEffects::sparks);
    t.Field("bodyHits", &ImpactEffects::bodyHits);
    t.Field("particlesPerHit", &ImpactEffects::particlesPerHit);
}

void ImpactEffects::Awake() {
    if (!Instance) Instance = this;
}

void ImpactEffects::Impact(const glm::vec3& point, const glm::vec3& travel, bool body) {
    engine::ParticleSystem* system = (body ? bodyHits : sparks).get();
    if (!system || particlesPerHit <= 0) return;
    engine::Transform& t = system->transform();
    t.SetPosition(point);
    // The emission cone opens along the system's forward axis: back towards the shooter.
    const float length = glm::length(travel);
    // A near-zero travel gives no direction, so the system keeps its last rotation and still
    // emits.
    if (length > 1e-6f) {
        const glm::vec3 back = -travel / length;
        // Up must not run parallel to back: for a round falling straight down, back.y is 1 and x
        // serves instead.
        const glm::vec3 up = std::abs(back.y) > 0.99f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        t.SetRotation(engine::Transform::LookRotation(back, up));
    }
    system->Emit(particlesPerHit);
}
