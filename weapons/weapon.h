#pragma once
// A gun model the player character carries. The active one watches the player's state after
// every frame's updates: while the player stands up to shoot it fires at its fire rate, turning
// the arms towards the aim assist's target; while the player crouches or runs it lowers the aim.
// A shot takes a projectile from the pool, kicks the camera, flashes and sounds, and counts a
// secondary weapon's bullets.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/motion/animator.h"
#include "engine/scene/assets.h"
#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"

namespace engine {
class AimController;
}  // namespace engine
class ObjectPooler;
class PlayerController;
class WeaponManager;

// Kind tag of a gun model; no rule depends on it.
enum WeaponName : int32_t { Pistol = 0, AK47 = 1 };

class Weapon : public engine::Behaviour {
    IC_BEHAVIOUR(Weapon)
public:
    WeaponName weaponName = Pistol;
    engine::Ref<engine::Animator> playerAnimator;
    bool isPrimary = true;                             // unlimited ammunition
    engine::Ref<engine::SceneObject> aimTransform;     // turned towards the target by the IK
    engine::Ref<engine::SceneObject> muzzleTransform;  // where projectiles start
    int32_t maxAmmo = 0;
    float fireRate = 1;                         // shots per second; above 0
    float coolDownTime = 0;                     // seconds an emptied secondary weapon cools down
    engine::Ref<engine::SceneObject> shootVFX;  // muzzle flash, may be empty
    engine::AssetRef<engine::AudioClip> shootSFX;
    std::vector<std::string> weaponAnimParams;  // aiming flag, shot trigger
    engine::EventHook OnCrouched;
    engine::EventHook OnShoot;
    engine::EventHook OnSwitch;

    // Run-time state.
    int32_t currentAmmo = 0;
    engine::Ref<ObjectPooler> _objectPooler;
    engine::Ref<WeaponManager> weaponManager;
    engine::Ref<PlayerController> playerController;
    engine::Ref<engine::AimController> aimController;
    double timeToFire = 0;  // game time, seconds
    bool isShooting = false;
    double timeElapsed = 0;  // game time of the last frame spent shooting, seconds
    bool invokeSwitch = false;

    void ShouldFire();
    void ShouldNotFire();

    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    engine::Animator& PlayerAnims() const;
    engine::AimController& Aim() const;
    const std::string& AimingFlag() const;
    const std::string& ShotTrigger() const;
    void LowerAim();
    engine::Task Shot();
};
