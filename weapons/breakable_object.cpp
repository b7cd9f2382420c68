#include "weapons/breakable_object.h"

#include <algorithm>
#include <cmath>

#include "engine/audio.h"
#include "engine/keyboard.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/world.h"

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

// 1.
void BreakableObject::Start() {
    myTransform = &object();
    breakParticles = object().Get<engine::ParticleSystem>();
}

void BreakableObject::ApplyDamage(float damage) {
    // 2.
    hitPoints -= damage;
    if (hitPoints > 0 || broken) return;
    // 3.
    if (engine::ParticleSystem* shards = breakParticles.get())
        // Held to what a system can show at once, so a wild rate cannot overflow the count.
        shards->Emit(static_cast<int>(std::lround(std::clamp(
            shards->emissionRate, 0.0f, static_cast<float>(std::max(0, shards->maxParticles))))));
    // 4.
    if (auto* source = object().Get<engine::AudioSource>()) {
        engine::World& world = engine::World::Current();
        const float scale = world.time().TimeScale();
        source->pitch = world.random().Range(0.95f * scale, scale);
        source->Play();
    }
    // 5.
    engine::SceneObject& pane = *myTransform;
    if (auto* renderer = pane.Get<engine::MeshRenderer>()) renderer->SetEnabled(false);
    if (auto* collider = pane.Get<engine::Collider>()) collider->SetEnabled(false);
    broken = true;
    OnBreak.Invoke();
    // 6.
    StartSequence(CleanUp());
}

engine::Task BreakableObject::CleanUp() {
    // A pane without shards waits here for ever: it is never removed.
    for (;;) {
        co_await engine::WaitSeconds(kPaneCleanUpInterval);
        if (broken && breakParticles && breakParticles->particleCount() == 0) {
            engine::World::Current().Destroy(&object());
            co_return;
        }
    }
}

// 7.
void BreakableObject::Update() {
    if (engine::Keyboard::GetKeyDown('F')) ApplyDamage(kPaneDebugDamage);
}
