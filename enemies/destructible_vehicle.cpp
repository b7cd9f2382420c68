#include "enemies/destructible_vehicle.h"

#include "engine/audio/audio.h"
#include "engine/scene/view.h"
#include "engine/scene/world.h"

namespace {
// How long a hit lights the body, seconds of game time.
constexpr double kVehicleFlashSeconds = 0.05;
// How long a destroyed vehicle stays beside its explosion, seconds of game time.
constexpr double kVehicleRemovalDelay = 0.25;
}  // namespace

void DestructibleVehicle::TakeDamage(int32_t damage) {
    // A wreck takes no more hits.
    if (health <= 0) return;
    health -= static_cast<float>(damage);
    // A flash still lit by an earlier hit is cut short; this hit's flash turns it off.
    StopAllSequences();
    // Every hit sounds and lights the vehicle up.
    StartSequence(HitSound());
    StartSequence(HitFlash());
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
    // Each renderer holds its own material, so only this vehicle lights up.
    for (const auto& mesh : meshes) mesh->material.EnableKeyword("_EMISSION");
    co_await engine::WaitSeconds(kVehicleFlashSeconds);
    for (const auto& mesh : meshes) mesh->material.DisableKeyword("_EMISSION");
}

void DestructibleVehicle::Death() {
    engine::World& world = this->world();
    // The explosion takes the vehicle's place and facing.
    engine::SceneObject* blast = world.Instantiate(explosionEffect.Get(world));
    blast->transform().SetPosition(transform().Position());
    blast->transform().SetRotation(transform().Rotation());
    // The vehicle itself goes a quarter of a second later, behind the blast.
    world.Destroy(&object(), kVehicleRemovalDelay);
}
