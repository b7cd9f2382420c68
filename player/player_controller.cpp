#include "player/player_controller.h"

#include <string>

#include "core/utils.h"
#include "engine/scene/log.h"
#include "engine/scene/range_checks.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/time.h"
#include "engine/scene/world.h"

namespace {
// The player cannot rise to shoot sooner than this after leaving a switch, seconds.
constexpr double kRiseLockout = 0.5;
}  // namespace

void PlayerController::Start() {
    for (const auto& model : playerModels) model->SetActive(false);
    engine::ElementAt(playerModels, Utils::SelectedCharacterIndex(world()), "playerModels")
        ->SetActive(true);
}

void PlayerController::Update() {
    const double now = world().time().Now();
    if (playerState == IsSwitching) {
        playerAnimator->SetBool("Crouch", false);
        playerAnimator->SetBool("Run", true);
        timeElapsed = now;
        return;
    }
    // Any other value, also one the game never writes, counts as being in cover.
    if (inputManager->onHold && engine::TimeMoreThan(now - timeElapsed, kRiseLockout)) {
        playerState = IsShooting;
        playerAnimator->SetBool("Crouch", false);
        playerAnimator->SetBool("Run", false);
    } else {
        playerState = IsCrouch;
        playerAnimator->SetBool("Crouch", true);
        playerAnimator->SetBool("Run", false);
    }
}

void PlayerController::SwicthState(int stateIndex) {
    // Any integer is kept, as the scene data asked; but a value that is no state is almost
    // always a slip in a path or animation event, so its author hears of it.
    if (stateIndex != IsSwitching && stateIndex != IsCrouch && stateIndex != IsShooting)
        engine::Log::Warn("PlayerController.SwicthState on \"" + object().Path() +
                          "\": " + std::to_string(stateIndex) +
                          " is none of IsSwitching (0), IsCrouch (1), IsShooting (2); it is "
                          "stored, and the next update takes it for being in cover");
    playerState = static_cast<PlayerState>(stateIndex);
}

void PlayerController::PlayerDied() {
    playerAnimator->SetTrigger("Death");
}

void PlayerController::ResetPlayerRotationInZ() {
    glm::vec3 euler = transform().EulerAngles();
    transform().SetEulerAngles(glm::vec3(euler.x, euler.y, 0));
}

IC_REGISTER(PlayerController, t) {
    t.Field("playerState", &PlayerController::playerState);
    t.Field("inputManager", &PlayerController::inputManager);
    t.Field("playerAnimator", &PlayerController::playerAnimator);
    t.Field("playerModels", &PlayerController::playerModels);
    t.Op("SwicthState", &PlayerController::SwicthState);
    t.Op("PlayerDied", &PlayerController::PlayerDied);
    t.Op("ResetPlayerRotationInZ", &PlayerController::ResetPlayerRotationInZ);
}
