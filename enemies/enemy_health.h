#pragma once
// An enemy's hit points. A crouched enemy cannot be hurt unless it is a boss; every hit that does
// damage flashes the body and plays the hit sound; the hit that uses the last point runs the
// death once: ragdoll, dropped gun, out of the registry, and the cash sign with the kill bounty.
// Also keeps the enemy's health bar and target marker in step with its posture and the pause.
#include <cstdint>

#include "engine/scene/assets.h"
#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"

class EnemyBehaviour;
class EnemyWeaponBehaviour;
class HealthBar;

class EnemyHealth : public engine::Behaviour {
    IC_BEHAVIOUR(EnemyHealth)
public:
    engine::Ref<engine::SceneObject> enemyModel;  // its skinned mesh flashes on a hit
    int32_t health = 100;
    engine::Ref<HealthBar> healthBarLink;
    engine::AssetRef<engine::AudioClip> sfx;       // hit sound, may be empty
    engine::Ref<engine::SceneObject> enemyMarker;  // shown while the aim assist targets this enemy
    float defaultOffsetValue = 0;                  // bar height while standing
    float crouchedOffsetValue = 0;                 // bar height while crouched
    engine::EventHook OnHit;

    // Run-time state.
    bool invincible = false;  // hits are ignored; recomputed every frame
    bool isDead = false;      // set at death, never cleared
    bool canMark = false;     // set by the aim assist on its target
    bool isCrouched = false;  // posture reported by the enemy's behaviour
    engine::Ref<EnemyBehaviour> enemyBehaviour;
    engine::Ref<EnemyWeaponBehaviour> enemyWeaponBehaviour;
    float healthBarScale = 1;  // the bar's scale as found on the first frame

    // Applies a hit of `damage` points unless the enemy is dead or invincible.
    void TakeDamage(int damage);
    // A blast reaches behind cover: the same hit, crouched or not, unless the enemy is dead.
    void TakeBlast(int damage);
    // The posture: true when crouching into cover, false when standing up.
    void UpdateHealthBarPos(bool crouched);
    // Shows the target marker (never on a dead enemy) or hides it.
    void Mark(bool show);

    void Start() override;
    void Update() override;

private:
    void Hurt(int damage);
    void Death();
    void HideMarker();
    engine::Task HitSound();
    engine::Task Flash();
};
