#include "weapons/weapon.h"

#include <limits>

#include "core/utils.h"
#include "engine/audio/audio.h"
#include "engine/motion/ik.h"
#include "engine/motion/particles.h"
#include "engine/scene/log.h"
#include "engine/scene/required.h"
#include "engine/scene/world.h"
#include "hud/ui_manager.h"
#include "level/game_state_manager.h"
#include "player/camera_controller.h"
#include "player/player_controller.h"
#include "weapons/cam_recoil.h"
#include "weapons/object_pooler.h"
#include "weapons/target_specifier.h"
#include "weapons/weapon_manager.h"

namespace {
// From the shot trigger to the projectile leaving the muzzle, seconds of game time.
constexpr double kMuzzleDelay = 0.1;
// The camera rig's child the arms aim at when there is no target.
constexpr std::size_t kRigFallbackAimChild = 1;
}  // namespace

IC_REGISTER(Weapon, t) {
    t.Field("weaponName", &Weapon::weaponName);
    t.Field("playerAnimator", &Weapon::playerAnimator);
    t.Field("isPrimary", &Weapon::isPrimary);
    t.Field("aimTransform", &Weapon::aimTransform);
    t.Field("muzzleTransform", &Weapon::muzzleTransform);
    t.Field("maxAmmo", &Weapon::maxAmmo);
    t.Field("fireRate", &Weapon::fireRate);
    t.Field("coolDownTime", &Weapon::coolDownTime);
    t.Field("shootVFX", &Weapon::shootVFX);
    t.Field("shootSFX", &Weapon::shootSFX);
    t.Field("weaponAnimParams", &Weapon::weaponAnimParams);
    t.Field("OnCrouched", &Weapon::OnCrouched);
    t.Field("OnShoot", &Weapon::OnShoot);
    t.Field("OnSwitch", &Weapon::OnSwitch);
    t.State("currentAmmo", &Weapon::currentAmmo);
    t.State("isShooting", &Weapon::isShooting);
    t.State("timeToFire", &Weapon::timeToFire);
    t.Op("ShouldFire", &Weapon::ShouldFire);
    t.Op("ShouldNotFire", &Weapon::ShouldNotFire);
}

void Weapon::ShouldFire() {
    engine::Log::Info("Should Fire");
}

void Weapon::ShouldNotFire() {
    engine::Log::Info("Should Not Fire");
}

engine::Animator& Weapon::PlayerAnims() const {
    return engine::Required(playerAnimator, "playerAnimator");
}

engine::AimController& Weapon::Aim() const {
    return engine::Required(aimController, "aimController (an aim controller in the parents)");
}

const std::string& Weapon::AimingFlag() const {
    if (weaponAnimParams.empty())
        throw engine::MissingReference("weaponAnimParams has no element 0");
    return weaponAnimParams[0];
}

// The list needs both entries in this order. A missing trigger throws inside Shot, which logs it
// and ends that shot.
const std::string& Weapon::ShotTrigger() const {
    if (weaponAnimParams.size() < 2)
        throw engine::MissingReference("weaponAnimParams has no element 1");
    return weaponAnimParams[1];
}

// Activation.
void Weapon::OnEnable() {
    // The pool from the scenes; the loadout, the arms' aim and the player's state from the parents.
    engine::World& world = this->world();
    _objectPooler = world.Find<ObjectPooler>();
    weaponManager = object().GetInParent<WeaponManager>();
    aimController = object().GetInParent<engine::AimController>();
    playerController = object().GetInParent<PlayerController>();
    // A full magazine, and no shot in the frame of the activation: a shot needs a later time.
    currentAmmo = maxAmmo;
    timeToFire = world.time().Now();
    // Only a secondary weapon shows its bullets on activation; a primary leaves the HUD alone.
    if (!isPrimary)
        engine::Required(UIManager::Instance, "UIManager.Instance")
            .UpdateSecondaryWeaponAmount(maxAmmo);
}

void Weapon::OnDisable() {
    // The flag lives in the player's animator, not in this gun, so it would stay set after the gun
    // is gone.
    PlayerAnims().SetBool(AimingFlag(), false);
}

// Weight 0 takes the aim off the arms, while the controller still receives the current target,
// which may be empty.
void Weapon::LowerAim() {
    PlayerAnims().SetBool(AimingFlag(), false);
    Aim().target =
        engine::Required(TargetSpecifier::Instance, "TargetSpecifier.Instance").currentTarget;
    Aim().weight = 0;
}

// Fire decision.
void Weapon::LateUpdate() {
    const double now = world().time().Now();
    const PlayerController& player =
        engine::Required(playerController, "playerController (a PlayerController in the parents)");
    // Running between covers: the aim drops, and OnSwitch goes once per run, not every frame.
    if (player.playerState == IsSwitching) {
        LowerAim();
        if (invokeSwitch) {
            OnSwitch.Invoke();
            invokeSwitch = false;
        }
        return;
    }
    // Any other state arms OnSwitch for the next run.
    invokeSwitch = true;
    // Standing up to shoot, at the fire rate.
    if (player.playerState == IsShooting) {
        // The crouch below waits for a frame later than the last standing one.
        timeElapsed = now;
        // Strictly past the next shot time: a frame that lands on it exactly does not fire.
        if (engine::TimeMoreThan(now - timeToFire, 0)) {
            if (fireRate > 0) {
                timeToFire = now + 1.0 / fireRate;
            } else {
                engine::Log::Error("Weapon on \"" + object().Path() + "\": fireRate is " +
                                   std::to_string(fireRate) +
                                   "; this shot is its last until it is activated again");
                timeToFire = std::numeric_limits<double>::infinity();
            }
            isShooting = true;
            PlayerAnims().SetBool(AimingFlag(), true);
            Aim().aimTransform = aimTransform;
            engine::SceneObject* target =
                engine::Required(TargetSpecifier::Instance, "TargetSpecifier.Instance")
                    .currentTarget.get();
            if (!target) {
                const GameStateManager& state =
                    engine::Required(GameStateManager::Instance, "GameStateManager.Instance");
                target =
                    &engine::Required(state.cameraController, "GameStateManager.cameraController")
                         .object()
                         .Child(kRigFallbackAimChild);
            }
            Aim().target = target;
            Aim().weight = 1;
            OnShoot.Invoke();
            StartSequence(Shot());
        }
    }
    // In cover once the last shot has ended: the aim drops and OnCrouched goes, every frame.
    if (player.playerState == IsCrouch && !isShooting &&
        engine::TimeMoreThan(now - timeElapsed, 0)) {
        LowerAim();
        OnCrouched.Invoke();
    }
}

engine::Task Weapon::Shot() {
    // No muzzle, no bullets or a dead player: this shot has no effects at all.
    if (!muzzleTransform || currentAmmo <= 0 || Utils::playerIsDead) {
        engine::Log::Info("You cannot fire bullets right now");
        isShooting = false;
        co_return;
    }
    // A fault in the scene data ends this shot with one line, and the next shot may still go.
    try {
        // The shot animation only with the arms fully aimed; the round leaves a moment later.
        if (Aim().weight >= 1) PlayerAnims().SetTrigger(ShotTrigger());
        co_await engine::WaitSeconds(kMuzzleDelay);
        // A round from the player's pool, set at the muzzle; the pool has already activated it.
        const engine::Transform& muzzleAt =
            engine::Required(muzzleTransform, "muzzleTransform").transform();
        const glm::vec3 muzzle = muzzleAt.Position();
        const glm::quat muzzleRotation = muzzleAt.Rotation();
        if (ObjectPooler* pool = _objectPooler.get()) {
            if (engine::SceneObject* round = pool->GetNextObjectInPool(ObjectPooler::kPlayerPool))
                PlaceProjectile(*round, muzzle, muzzleRotation);
        } else {
            engine::Log::Warn("Weapon on \"" + object().Path() +
                              "\": no ObjectPooler in the scenes; the shot has no projectile");
        }
        // Every shot kicks the camera.
        engine::Required(CamRecoil::Instance, "CamRecoil.Instance")
            .ShakeCamera(0.08f, 50, 50, 0.09f);
        // The flash moves to the muzzle but keeps its own rotation.
        if (engine::SceneObject* flash = shootVFX.get()) {
            flash->transform().SetPosition(muzzle);
            engine::ParticleSystem::PlayAll(*flash);
        }
        // The sound plays on the weapon's own audio source, if it has one.
        if (shootSFX)
            if (auto* source = object().Get<engine::AudioSource>())
                source->PlayOneShot(shootSFX.get());
        // Only a secondary weapon spends bullets; an empty one hands back to the loadout to reload.
        if (!isPrimary) --currentAmmo;
        UIManager& hud = engine::Required(UIManager::Instance, "UIManager.Instance");
        if (currentAmmo <= 0) {
            currentAmmo = 0;
            hud.UpdateSecondaryWeaponAmount(0);
            engine::Required(weaponManager, "weaponManager (a WeaponManager in the parents)")
                .ReloadSecondaryWeapon(coolDownTime);
        }
        // The label shows whichever weapon fired: after a primary's shot, its full magazine.
        hud.UpdateSecondaryWeaponAmount(currentAmmo);
    } catch (const std::exception& e) {
        engine::Log::Error("Weapon shot on \"" + object().Path() + "\" stopped: " + e.what());
        isShooting = false;
        co_return;
    }
    // isShooting holds the crouch's lowering back until a frame after the shot.
    co_await engine::NextFrame();
    isShooting = false;
}
