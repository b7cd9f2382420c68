#include "weapons/projectile_move_script.h"

#include <algorithm>

#include "enemies/enemy_health.h"
#include "engine/audio/audio.h"
#include "engine/physics/physics.h"
#include "engine/scene/log.h"
#include "engine/scene/world.h"
#include "player/player_health.h"
#include "weapons/breakable_object.h"
#include "weapons/fly_forward.h"
#include "weapons/impact_effects.h"

namespace {
// How far behind the round the contact ray starts, in seconds of its flight: the overlap is
// reported after the physics step, when a fast round may already be a step's flight inside or
// past the surface it met.
constexpr float kContactLookBack = 0.05f;

bool IsOrHolds(const engine::SceneObject& other, const engine::SceneObject* hit) {
    for (; hit; hit = hit->Parent())
        if (hit == &other) return true;
    return false;
}

// Where the round met `other`: the surface along its line of flight, or where the round is when
// no solid surface of `other` lies on that line (a trigger, a body switched off by the hit).
glm::vec3 ContactPoint(const engine::Transform& round, float speed,
                       const engine::SceneObject& other) {
    const glm::vec3 at = round.Position(), forward = round.Forward();
    const float back = std::max(0.5f, speed * kContactLookBack);
    engine::RaycastHit hit;
    if (engine::Physics::Raycast(at - forward * back, forward, back + 0.5f, hit) &&
        IsOrHolds(other, hit.object))
        return hit.point;
    return at;
}
}  // namespace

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

// The scene's speed, kept so that every reuse from the pool flies at it again.
void ProjectileMoveScript::Awake() {
    // Has to happen before the first OnEnable, which would otherwise overwrite speed with the
    // initial 0.
    moveSpeed = speed;
}

// Each reuse from the pool starts at full speed with the shot sound.
void ProjectileMoveScript::OnEnable() {
    speed = moveSpeed;
    PlayOnce(shotSFX);
}

// Straight ahead until a hit stops it.
void ProjectileMoveScript::Update() {
    if (speed != 0) FlyForward(transform(), speed * world().time().DeltaTime());
}

void ProjectileMoveScript::OnTriggerEnter(engine::SceneObject& other) {
    // A line for every contact, whatever the round touched.
    engine::Log::Info("Collided");
    bool stop = false;
    if (other.CompareTag("Enemy")) {
        // A soldier takes the damage; an invincible one lets the round fly on.
        if (EnemyHealth* enemy = other.Get<EnemyHealth>()) {
            const bool wasInvincible = enemy->invincible;
            enemy->TakeDamage(damage);
            stop = !wasInvincible;
        }
    } else if (other.CompareTag("Player")) {
        // The player likewise.
        PlayerHealth* player = other.Get<PlayerHealth>();
        engine::Log::Info("hit hiyt");
        if (player) {
            const bool wasInvincible = player->invincible;
            player->TakeDamage(damage);
            stop = !wasInvincible;
        }
    } else if (other.CompareTag("Glass")) {
        // Glass takes the damage but never stops the round.
        if (BreakableObject* pane = other.Get<BreakableObject>())
            pane->ApplyDamage(static_cast<float>(damage));
    }
    // Any other tag: nothing is hurt and the flight goes on.
    // The hit sound plays whatever was touched.
    PlayOnce(hitSFX);
    // The player sees where each round landed; it flies on or stops all the same. A soldier's
    // limbs carry no tag of their own but are his body all the same.
    if (ImpactEffects* fx = ImpactEffects::Instance.get()) {
        const bool body = other.CompareTag("Enemy") || other.CompareTag("Player") ||
                          other.GetInParent<EnemyHealth>() != nullptr;
        fx->Impact(ContactPoint(transform(), moveSpeed, other), transform().Forward(), body);
    }
    // Only damage that landed ends the flight.
    if (stop) {
        speed = 0;
        object().SetActive(false);
    }
}
