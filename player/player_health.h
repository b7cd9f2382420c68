#pragma once
// The player's hit points. Cover is what protects the player: only a player risen to shoot in
// normal play can be hurt. Each hit flashes the character; the hit that uses the last point
// reports the death to the level outcome, once. No regeneration.
#include <cstdint>

#include "engine/scene/registry.h"
#include "engine/scene/view.h"

class HealthBar;
class PlayerController;

class PlayerHealth : public engine::Behaviour {
    IC_BEHAVIOUR(PlayerHealth)
public:
    int32_t health = 100;  // never below 0
    engine::Ref<HealthBar> healthBarLink;
    float defaultOffsetValue = 0;   // bar height while not crouched
    float crouchedOffsetValue = 0;  // bar height while crouched
    bool invincible = false;        // recomputed every frame; damage is ignored while set

    // Applies a hit of `damage` points unless the player is dead or invincible.
    void TakeDamage(int damage);

    void Start() override;
    void Update() override;

private:
    engine::Task HitFlash();

    engine::Ref<PlayerController> playerController;
    float defaultScaleValue = 1;  // the bar's scale on the first frame
    // The selected character's own material; unset (or its renderer gone): the flash lights
    // nothing.
    engine::Material* mat = nullptr;
    engine::Ref<engine::SkinnedMeshRenderer> matRenderer;  // owner of `mat`
};
