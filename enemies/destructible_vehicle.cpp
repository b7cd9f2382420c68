#include "enemies/destructible_vehicle.h"

#include "engine/audio.h"
#include "engine/render.h"
#include "engine/world.h"

namespace {
// How long a hit lights the body, seconds of game time.
constexpr double kVehicleFlashSeconds = 0.05;
// How long a destroyed vehicle stays beside its explosion, seconds of game time.
constexpr double kVehicleRemovalDelay = 0.25;
}  // namespace

void DestructibleVehicle::TakeDamage(int32_t damage) {
    // 1.
    if (health <= 0) return;
    // 2.
    health -= static_cast<float>(damage);
    // 3. A flash still lit by an earlier hit is cut short; this hit's flash turns it off.
    StopAllSequences();
    // 4.
    StartSequence(HitSound());
    StartSequence(HitFlash());
    // 5.
    if (health <= 0) {
        health = 0;
        Death();
    }
}

engine::Task DestructibleVehicle::HitSound() {
    if (engine::AudioSource* source = _audioSource.get(); source && sfx)
        source->PlayOneShot(sfx.get());
    co_await engine::NextFrame{};
}

engine::Task DestructibleVehicle::HitFlash() {
    // 1. Each renderer holds its own material, so only this vehicle lights up.
    for (const auto& mesh : meshes) mesh->material.EnableKeyword("_EMISSION");
    // 2.
    co_await engine::WaitSeconds(kVehicleFlashSeconds);
    // 3.
    for (const auto& mesh : meshes) mesh->material.DisableKeyword("_EMISSION");
}

void DestructibleVehicle::Death() {
    engine::World& world = engine::World::Current();
    // 1.
    engine::SceneObject* blast = world.Instantiate(explosionEffect.Get());
    blast->transform().SetPosition(transform().Position());
    blast->transform().SetRotation(transform().Rotation());
    // 2.
    world.Destroy(&object(), kVehicleRemovalDelay);
}
