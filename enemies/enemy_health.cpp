#include "enemies/enemy_health.h"

#include "core/utils.h"
#include "enemies/enemy_behaviour.h"
#include "enemies/enemy_registry.h"
#include "enemies/enemy_weapon_behaviour.h"
#include "enemies/health_bar.h"
#include "engine/audio/audio.h"
#include "engine/scene/log.h"
#include "engine/scene/required.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/view.h"
#include "engine/scene/world.h"
#include "hud/ui_manager.h"

namespace {
// The push a dying enemy's ragdoll gets.
constexpr float kDeathForce = 300;
// How long a hit lights the body, seconds.
constexpr double kFlashSeconds = 0.05;
}  // namespace

IC_REGISTER(EnemyHealth, t) {
    t.Field("enemyModel", &EnemyHealth::enemyModel);
    t.Field("health", &EnemyHealth::health);
    t.Field("healthBarLink", &EnemyHealth::healthBarLink);
    t.Field("sfx", &EnemyHealth::sfx);
    t.Field("enemyMarker", &EnemyHealth::enemyMarker);
    t.Field("defaultOffsetValue", &EnemyHealth::defaultOffsetValue);
    t.Field("crouchedOffsetValue", &EnemyHealth::crouchedOffsetValue);
    t.Field("OnHit", &EnemyHealth::OnHit);
    t.State("invincible", &EnemyHealth::invincible);
    t.State("isDead", &EnemyHealth::isDead);
    t.State("canMark", &EnemyHealth::canMark);
    t.State("isCrouched", &EnemyHealth::isCrouched);
    t.Op("TakeDamage", &EnemyHealth::TakeDamage);
    t.Op("UpdateHealthBarPos", &EnemyHealth::UpdateHealthBarPos);
    t.Op("Mark", &EnemyHealth::Mark);
}

void EnemyHealth::Start() {
    enemyBehaviour = object().Get<EnemyBehaviour>();
    enemyWeaponBehaviour = object().Get<EnemyWeaponBehaviour>();
    canMark = false;
    HideMarker();
    invincible = false;
    if (HealthBar* bar = healthBarLink.get()) healthBarScale = bar->scale;
    // The per-frame work skips what is missing; it is told once, here.
    const std::string where = "EnemyHealth on \"" + object().Path() + "\": ";
    if (!healthBarLink) engine::Log::Error(where + "healthBarLink is not set; no health bar");
    if (!enemyMarker) engine::Log::Error(where + "enemyMarker is not set; no target marker");
}

void EnemyHealth::Update() {
    HealthBar* bar = healthBarLink.get();
    const bool boss = enemyBehaviour && enemyBehaviour->isBoss;
    const float dt = world().time().DeltaTime();
    // 1. The pause hides the bars of the living.
    if (bar && !isDead) bar->SetScale(Utils::paused ? 0 : healthBarScale);
    if (isCrouched) {
        // 2. In cover.
        if (!boss && bar) bar->EaseYOffset(crouchedOffsetValue, dt);
        HideMarker();
        canMark = false;
        if (!boss) invincible = true;
    } else {
        // 3. Standing.
        if (bar) bar->EaseYOffset(defaultOffsetValue, dt);
        if (canMark)
            Mark(true);
        else
            HideMarker();
        invincible = false;
    }
}

void EnemyHealth::UpdateHealthBarPos(bool crouched) {
    isCrouched = crouched;
}

void EnemyHealth::Mark(bool show) {
    if (engine::SceneObject* marker = enemyMarker.get()) marker->SetActive(show && !isDead);
}

void EnemyHealth::HideMarker() {
    if (engine::SceneObject* marker = enemyMarker.get()) marker->SetActive(false);
}

void EnemyHealth::TakeDamage(int damage) {
    // Shots do nothing to an invincible soldier; blasts still do.
    if (invincible) return;
    Hurt(damage);
}

void EnemyHealth::TakeBlast(int damage) {
    Hurt(damage);
}

void EnemyHealth::Hurt(int damage) {
    if (health <= 0) return;
    // Every hit lowers the health and fires OnHit, the one that kills too.
    health -= damage;
    OnHit.Invoke();
    // A flash still lit by an earlier hit is cut short; this one turns it off.
    StopAllSequences();
    StartSequence(HitSound());
    StartSequence(Flash());
    // The hit that empties the health kills, once.
    if (health <= 0) {
        health = 0;
        Death();
    }
}

engine::Task EnemyHealth::HitSound() {
    auto* source = object().Get<engine::AudioSource>();
    if (source && sfx) source->PlayOneShot(sfx.get());
    co_await engine::NextFrame{};
}

engine::Task EnemyHealth::Flash() {
    auto* renderer = engine::Required(enemyModel, "enemyModel").Get<engine::SkinnedMeshRenderer>();
    if (!renderer) throw engine::MissingReference("enemyModel has no skinned mesh renderer");
    engine::Ref<engine::SkinnedMeshRenderer> lit = renderer;
    renderer->material.EnableKeyword("_EMISSION");
    co_await engine::WaitSeconds(kFlashSeconds);
    if (engine::SkinnedMeshRenderer* r = lit.get()) r->material.DisableKeyword("_EMISSION");
}

void EnemyHealth::Death() {
    // Dead at once for everyone who asks, and no longer a target.
    isDead = true;
    HideMarker();
    canMark = false;
    // Each reaches another behaviour; a fault there is logged and the death goes on, so the
    // kill is still counted and paid.
    engine::World& world = this->world();
    world.Guard(*this, "Death",
                [&] { engine::Required(enemyBehaviour, "enemyBehaviour").OnDeath(kDeathForce); });
    world.Guard(*this, "Death",
                [&] { engine::Required(enemyWeaponBehaviour, "enemyWeaponBehaviour").OnDeath(); });
    world.Guard(*this, "Death", [&] {
        engine::Required(EnemyRegistry::Instance, "EnemyRegistry.Instance")
            .UnRegisterEnemy(enemyBehaviour.get());
    });
    world.Guard(*this, "Death", [&] {
        engine::Required(UIManager::Instance, "UIManager.Instance")
            .CashSign(transform().Position());
    });
}
