#pragma once
// The rifle of an enemy soldier, on the enemy's root: each Shoot sends one projectile from the
// named pool 0.1 s later, with the muzzle flash and, while the player lives, the shot sound. At
// the soldier's death the gun drops to the ground and is removed 3 s later.
#include <cstdint>

#include "engine/scene/assets.h"
#include "engine/scene/registry.h"

class ObjectPooler;

class EnemyWeaponBehaviour : public engine::Behaviour {
    IC_BEHAVIOUR(EnemyWeaponBehaviour)
public:
    engine::Ref<engine::SceneObject> weapon;  // the gun model held by the character
    engine::Ref<ObjectPooler> _objectPooler;  // empty: the published pool
    int32_t bulletIndexInPooler = 0;
    engine::Ref<engine::SceneObject> muzzleTransform;  // projectiles and the flash start here
    engine::Ref<engine::SceneObject> shootVFX;         // muzzle flash, may be empty
    engine::AssetRef<engine::AudioClip> shootSFX;      // shot sound, may be empty

    // Starts one shot sequence.
    void Shoot();
    // Drops the gun.
    void OnDeath();
};
