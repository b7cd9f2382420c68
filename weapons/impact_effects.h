#pragma once
// Where rounds land: a burst of sparks (or of dust and blood on a body) at the contact point of
// every round that touches something. Two particle systems serve every impact of the scene: each
// burst moves the system to the point and emits there, and since particles live in world space
// the earlier bursts stay where they were, so no shot creates anything.
#include <cstdint>

#include <glm/glm.hpp>

#include "engine/scene/registry.h"

namespace engine {
class ParticleSystem;
}

class ImpactEffects : public engine::Behaviour {
    IC_BEHAVIOUR(ImpactEffects)
public:
    static inline engine::Ref<ImpactEffects> Instance;

    engine::Ref<engine::ParticleSystem> sparks;    // walls, glass, vehicles, anything not alive
    engine::Ref<engine::ParticleSystem> bodyHits;  // soldiers and the player
    int32_t particlesPerHit = 6;

    // A burst at `point` (world units) thrown back against `travel`, the round's flight
    // direction; `body` picks the body burst. A missing system shows nothing.
    void Impact(const glm::vec3& point, const glm::vec3& travel, bool body);

    void Awake() override;
};
