#include "weapons/breakable_object.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/motion/particles.h"
#include "engine/physics/physics.h"
#include "engine/scene/view.h"
#include "engine/scene/world.h"
#include "engine/ui/keyboard.h"

namespace {
// How often the broken pane looks whether its shards have died away, seconds of game time.
constexpr double kPaneCleanUpInterval = 0.1;
// Hit points the development key F takes.
constexpr float kPaneDebugDamage = 5;
}  // namespace

IC_REGISTER(BreakableObject, t) {
    t.Field("hitPoints", &BreakableObject::hitPoints);
    t.Field("OnBreak", &BreakableObject::OnBreak);
    t.State("broken", &BreakableObject::broken);
    t.Op("ApplyDamage", &BreakableObject::ApplyDamage);
}

// The pane's own object, and its shards if it has any.
void BreakableObject::Start() {
    myTransform = &object();
    breakParticles = object().Get<engine::ParticleSystem>();
}

void BreakableObject::ApplyDamage(float damage) {
    // Damage counts the hit points down; the pane breaks once, at the first hit that empties them.
    hitPoints -= damage;
    if (hitPoints > 0 || broken) return;
    // Shards: one emission's worth at once.
    if (engine::ParticleSystem* shards = breakParticles.get())
        // Held to what a system can show at once, so a wild rate cannot overflow the count.
        shards->Emit(static_cast<int>(std::lround(std::clamp(
            shards->emissionRate, 0.0f, static_cast<float>(std::max(0, shards->maxParticles))))));
    // The break sound, its pitch a little lower at random and following the game's speed.
    if (auto* source = object().Get<engine::AudioSource>()) {
        engine::World& world = this->world();
        const float scale = world.time().TimeScale();
        source->pitch = world.random().Range(0.95f * scale, scale);
        source->Play();
    }
    // Out of sight and out of the shots' way at once; the object stays for its shards.
    engine::SceneObject& pane = *myTransform;
    if (auto* renderer = pane.Get<engine::MeshRenderer>()) renderer->SetEnabled(false);
    if (auto* collider = pane.Get<engine::Collider>()) collider->SetEnabled(false);
    broken = true;
    OnBreak.Invoke();
    // The object goes once the shards are gone.
    StartSequence(CleanUp());
}

engine::Task BreakableObject::CleanUp() {
    // A pane without shards waits here for ever: it is never removed.
    for (;;) {
        co_await engine::WaitSeconds(kPaneCleanUpInterval);
        if (broken && breakParticles && breakParticles->particleCount() == 0) {
            world().Destroy(&object());
            co_return;
        }
    }
}

// The F key damages every pane, for trying breakage by hand.
void BreakableObject::Update() {
    if (engine::Keyboard::GetKeyDown('F')) ApplyDamage(kPaneDebugDamage);
}
