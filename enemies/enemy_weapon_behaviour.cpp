#include "enemies/enemy_weapon_behaviour.h"

IC_REGISTER(EnemyWeaponBehaviour, t) {
    t.Field("weapon", &EnemyWeaponBehaviour::weapon);
    t.Field("bulletIndexInPooler", &EnemyWeaponBehaviour::bulletIndexInPooler);
    t.Field("muzzleTransform", &EnemyWeaponBehaviour::muzzleTransform);
    t.Field("shootVFX", &EnemyWeaponBehaviour::shootVFX);
    t.Field("shootSFX", &EnemyWeaponBehaviour::shootSFX);
    t.Op("Shoot", &EnemyWeaponBehaviour::Shoot);
    t.Op("OnDeath", &EnemyWeaponBehaviour::OnDeath);
}

void EnemyWeaponBehaviour::Shoot() {
    StartSequence(ShotSequence());
}

void EnemyWeaponBehaviour::OnDeath() {}

engine::Task EnemyWeaponBehaviour::ShotSequence() {
    co_return;
}
