/*
 * Moves a pooled projectile forward and applies its damage on contact. moveSpeed carries the speed
 * across reuse: Awake saves it, OnEnable restores it at each activation, and a hit that stops the
 * projectile sets speed to 0 and switches the object off until it is activated again.
 */
#include "weapons/projectile_move_script.h"

#include "enemies/enemy_health.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "engine/world.h"
#include "player/player_health.h"
#include "weapons/breakable_object.h"
#include "weapons/fly_forward.h"

IC_REGISTER(ProjectileMoveScript, t) {
    t.Field("speed", &ProjectileMoveScript::speed);
    t.Field("damage", &ProjectileMoveScript::damage);
    t.Field("shotSFX", &ProjectileMoveScript::shotSFX);
    t.Field("hitSFX", &ProjectileMoveScript::hitSFX);
    t.State("moveSpeed", &ProjectileMoveScript::moveSpeed);
}

void ProjectileMoveScript::PlayOnce(const engine::AssetRef<engine::AudioClip>& clip) {
    if (!clip) return;
    // An object without an AudioSource stays silent and raises no error.
    if (auto* source = object().Get<engine::AudioSource>()) source->PlayOneShot(clip.get());
}

// 1.
void ProjectileMoveScript::Awake() {
    // Has to happen before the first OnEnable, which would otherwise overwrite speed with the
    // initial 0.
    moveSpeed = speed;
}

// 2.
void ProjectileMoveScript::OnEnable() {
    speed = moveSpeed;
    PlayOnce(shotSFX);
}

// 3.
void ProjectileMoveScript::Update() {
    // Scaled by frame time: speed 30 in a 1/60 s frame moves 0.5 units.
    if (speed != 0) FlyForward(transform(), speed * engine::GameTime().DeltaTime());
}

void ProjectileMoveScript::OnTriggerEnter(engine::SceneObject& other) {
    // 1.
    engine::Log::Info("Collided");
    bool stop = false;
    if (other.CompareTag("Enemy")) {
        // 2.
        if (EnemyHealth* enemy = other.Get<EnemyHealth>()) {
            // Read before the damage is applied, so a change the damage makes to the flag cannot
            // affect whether this hit stops the flight.
            const bool wasInvincible = enemy->invincible;
            enemy->TakeDamage(damage);
            stop = !wasInvincible;
        }
    } else if (other.CompareTag("Player")) {
        // 3.
        PlayerHealth* player = other.Get<PlayerHealth>();
        engine::Log::Info("hit hiyt");
        if (player) {
            const bool wasInvincible = player->invincible;
            player->TakeDamage(damage);
            stop = !wasInvincible;
        }
    } else if (other.CompareTag("Glass")) {
        // 4.
        if (BreakableObject* pane = other.Get<BreakableObject>())
            pane->ApplyDamage(static_cast<float>(damage));
    }
    // 5. Any other tag: nothing is hurt and the flight goes on.
    // 6.
    PlayOnce(hitSFX);
    // 7.
    if (stop) {
        speed = 0;
        object().SetActive(false);
    }
}
