/*
 * Turns drops in the watched health into a red edge and a low-health warning. Each frame finds a
 * health to watch if there is none, fades the flash, compares the health with the previous reading
 * and then writes the alpha and the warning. A lastHealth_ of -1 means no reading yet.
 */
#include "hud/damage_vignette.h"

#include <algorithm>

#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "level/game_state_manager.h"
#include "level/game_state_manager1.h"
#include "player/player_controller.h"
#include "player/player_health.h"

IC_REGISTER(DamageVignette, t) {
    t.Field("playerHealth", &DamageVignette::playerHealth);
    t.Field("vignette", &DamageVignette::vignette);
    t.Field("lowHealthWarning", &DamageVignette::lowHealthWarning);
    t.Field("hitAlpha", &DamageVignette::hitAlpha);
    t.Field("hitFadeSeconds", &DamageVignette::hitFadeSeconds);
    t.Field("lowHealthAlpha", &DamageVignette::lowHealthAlpha);
    t.Field("lowHealthShare", &DamageVignette::lowHealthShare);
}

void DamageVignette::Update() {
    // The player lives in the mission scene, which the HUD's scene cannot name: it is found
    // through the published managers each frame until it is there.
    if (!playerHealth) {
        PlayerController* player = nullptr;
        if (GameStateManager1* outcome = GameStateManager1::Instance.get())
            player = outcome->player.get();
        if (GameStateManager* state = GameStateManager::Instance.get(); !player && state)
            player = state->player.get();
        playerHealth = player ? player->object().Get<PlayerHealth>() : nullptr;
        lastHealth_ = -1;
    }
    const float dt = world().time().DeltaTime();
    // Fading before the comparison lets a new hit show at full strength. A fade time of 0 or less
    // clears the flash without dividing.
    flash_ = hitFadeSeconds > 0 ? std::max(0.0f, flash_ - dt / hitFadeSeconds) : 0;
    const PlayerHealth* health = playerHealth.get();
    if (health) {
        // The first reading sets the reference for lowHealthShare and cannot count as a hit.
        if (lastHealth_ < 0) startHealth_ = health->health;
        if (lastHealth_ >= 0 && health->health < lastHealth_) flash_ = 1;
        lastHealth_ = health->health;
    }
    const bool low = health && health->health > 0 &&
                     static_cast<float>(health->health) < lowHealthShare * startHealth_;
    // With hitAlpha 0.8, rest 0.3 and half the flash left, alpha is 0.3 + 0.5 * 0.5 = 0.55. The
    // max keeps a hit from dimming a brighter rest level.
    const float rest = low ? lowHealthAlpha : 0;
    if (engine::CanvasGroup* edge = vignette.get())
        edge->alpha = rest + (std::max(hitAlpha, rest) - rest) * flash_;
    if (engine::SceneObject* warning = lowHealthWarning.get())
        if (warning->ActiveSelf() != low) warning->SetActive(low);
}
