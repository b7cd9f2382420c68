#include "player/player_health.h"

#include <cstddef>
#include <string>
#include <vector>

#include "core/utils.h"
#include "enemies/health_bar.h"
#include "engine/scene/log.h"
#include "engine/scene/required.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "level/game_state_manager1.h"
#include "player/player_controller.h"

namespace {
// How long a hit lights the character, seconds.
constexpr double kFlashSeconds = 0.05;
}  // namespace

IC_REGISTER(PlayerHealth, t) {
    t.Field("health", &PlayerHealth::health);
    t.Field("healthBarLink", &PlayerHealth::healthBarLink);
    t.Field("defaultOffsetValue", &PlayerHealth::defaultOffsetValue);
    t.Field("crouchedOffsetValue", &PlayerHealth::crouchedOffsetValue);
    t.State("invincible", &PlayerHealth::invincible);
    t.Op("TakeDamage", &PlayerHealth::TakeDamage);
}

void PlayerHealth::Start() {
    const std::string where = "PlayerHealth on \"" + object().Path() + "\": ";
    // Open to hits until Update shields the player where the state says so.
    invincible = false;
    // The bar's scale from the scene is what normal play shows it at; Update hides it with 0.
    if (HealthBar* bar = healthBarLink.get())
        defaultScaleValue = bar->scale;
    else
        engine::Log::Error(where + "healthBarLink is not set; no health bar");
    // The player's state decides where hits land.
    playerController = object().Get<PlayerController>();
    if (!playerController) {
        engine::Log::Error(where + "there is no PlayerController on the player");
        return;
    }
    // The model of the selected character lights up on a hit.
    const auto& models = playerController->playerModels;
    const int selected = Utils::SelectedCharacterIndex(world());
    engine::SceneObject* model = selected >= 0 && static_cast<std::size_t>(selected) < models.size()
                                     ? models[static_cast<std::size_t>(selected)].get()
                                     : nullptr;
    if (!model) {
        engine::Log::Error(where + "playerModels has no model " + std::to_string(selected) +
                           "; hits light nothing");
        return;
    }
    auto* renderer = model->Get<engine::SkinnedMeshRenderer>();
    if (!renderer) {
        std::vector<engine::SkinnedMeshRenderer*> below;
        model->GetAllInChildren(below, true);
        if (!below.empty()) renderer = below.front();
    }
    if (renderer) {
        matRenderer = renderer;
        mat = &renderer->material;
    }
}

void PlayerHealth::Update() {
    PlayerController* controller = playerController.get();
    if (!controller) return;  // told on the first frame
    HealthBar* bar = healthBarLink.get();
    const float dt = world().time().DeltaTime();
    const PlayerState state = controller->playerState;
    // 1. Cover protects.
    if (state == IsCrouch) {
        if (bar) bar->EaseYOffset(crouchedOffsetValue, dt);
        invincible = true;
    } else {
        invincible = false;
        if (bar) bar->EaseYOffset(defaultOffsetValue, dt);
    }
    // 2. Normal play shows the bar.
    const GameStateManager1* outcome = GameStateManager1::Instance.get();
    const bool completed = outcome && outcome->isLevelCompleted;
    if (state != IsSwitching && !Utils::isSwitchingPatches && !Utils::paused && !completed) {
        if (bar) bar->scale = defaultScaleValue;
        return;
    }
    // 3. Running, fading between patches, paused or won: out of reach and hidden.
    invincible = true;
    if (bar) bar->scale = 0;
}

void PlayerHealth::TakeDamage(int damage) {
    // The dead and the shielded (in cover, running, paused or won) take no hits.
    if (health <= 0 || invincible) return;
    health -= damage;
    // An earlier flash still lit is cut short; this hit's flash turns it off.
    StopAllSequences();
    StartSequence(HitFlash());
    // The first hit that empties the health ends the mission.
    if (health <= 0) {
        health = 0;
        // A fault of the level outcome is its own: the projectile that hit goes on either way.
        world().Guard(*this, "TakeDamage", [] {
            engine::Required(GameStateManager1::Instance, "GameStateManager1.Instance")
                .PlayerDied();
        });
    }
}

engine::Task PlayerHealth::HitFlash() {
    if (matRenderer) mat->EnableKeyword("_EMISSION");
    co_await engine::WaitSeconds(kFlashSeconds);
    // Checked again after the wait, since the renderer can be destroyed meanwhile and mat points
    // into it.
    if (matRenderer) mat->DisableKeyword("_EMISSION");
}
