#pragma once
// A glass pane that shots break: it takes damage from projectiles and, when its hit points are
// used up, bursts into shards, disappears, and removes itself once its shards have died away.
#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"

namespace engine {
class ParticleSystem;
}

class BreakableObject : public engine::Behaviour {
    IC_BEHAVIOUR(BreakableObject)
public:
    float hitPoints = 150;
    engine::EventHook OnBreak;  // once, when the pane breaks

    // Run-time state, taken on the first frame.
    engine::Ref<engine::ParticleSystem> breakParticles;  // on the pane's own object
    bool broken = false;
    engine::Ref<engine::SceneObject> myTransform;  // the pane itself

    // Takes `damage` hit points; the hit that uses the last one breaks the pane, once.
    void ApplyDamage(float damage);

    void Start() override;
    void Update() override;

private:
    engine::Task CleanUp();
};
