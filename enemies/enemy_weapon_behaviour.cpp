#include "enemies/enemy_weapon_behaviour.h"

#include "core/utils.h"
#include "enemies/pooled_shot.h"
#include "engine/physics/physics.h"
#include "engine/scene/required.h"
#include "engine/scene/world.h"
#include "weapons/object_pooler.h"

namespace {
// The dropped gun is removed this long after the death, seconds.
constexpr double kRemoveDroppedGun = 3;
// The toss a dropped gun gets: up along the soldier, and a spin about the soldier's right axis.
constexpr float kDropImpulse = 5;
// An angular impulse of 200 on a gun of a few kilograms would spin it at hundreds of turns a
// second, and its contacts with the ground and the falling limbs then fling it far into the sky.
// A tossed body turns at most 7 radians a second, the rate such an impulse is cut to, so the gun
// tumbles over once or twice and comes to rest beside its owner.
constexpr float kDropSpin = 7;
}  // namespace

IC_REGISTER(EnemyWeaponBehaviour, t) {
    t.Field("weapon", &EnemyWeaponBehaviour::weapon);
    t.Field("_objectPooler", &EnemyWeaponBehaviour::_objectPooler);
    t.Field("bulletIndexInPooler", &EnemyWeaponBehaviour::bulletIndexInPooler);
    t.Field("muzzleTransform", &EnemyWeaponBehaviour::muzzleTransform);
    t.Field("shootVFX", &EnemyWeaponBehaviour::shootVFX);
    t.Field("shootSFX", &EnemyWeaponBehaviour::shootSFX);
    t.Op("Shoot", &EnemyWeaponBehaviour::Shoot);
    t.Op("OnDeath", &EnemyWeaponBehaviour::OnDeath);
}

void EnemyWeaponBehaviour::Shoot() {
    // A dead player hears no more enemy fire.
    StartSequence(pooled_shot::Fire({*this, _objectPooler, bulletIndexInPooler, muzzleTransform,
                                     shootVFX, shootSFX, [] { return !Utils::playerIsDead; }}));
}

void EnemyWeaponBehaviour::OnDeath() {
    engine::SceneObject& gun = engine::Required(weapon, "weapon");
    // The gun leaves the soldier's hand where it is.
    gun.SetParent(nullptr, true);
    // It now lands on the ground instead of passing through.
    if (auto* box = gun.Get<engine::BoxCollider>()) box->isTrigger = false;
    // A gun model without a body is removed without falling.
    if (auto* body = gun.Get<engine::Rigidbody>()) {
        body->isKinematic = false;
        body->AddImpulse(transform().Up() * kDropImpulse);
        body->angularVelocity = transform().Right() * kDropSpin;
    }
    // Removed a while later, fallen or not.
    world().Destroy(&gun, kRemoveDroppedGun);
}
