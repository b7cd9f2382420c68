/*
 * Handles a death in one go, in the order dead flag, camera rig, player, failure panel, and lets
 * GameStateManager1 reach the player and rig through Instance when its own references are empty.
 */
#include "level/game_state_manager.h"

#include "core/utils.h"
#include "engine/scene/view.h"
#include "engine/scene/world.h"
#include "hud/ui_manager.h"
#include "player/camera_controller.h"
#include "player/player_controller.h"

IC_REGISTER(GameStateManager, t) {
    t.Instance(&GameStateManager::Instance);
    t.Field("player", &GameStateManager::player);
    t.Field("cameraController", &GameStateManager::cameraController);
    t.Op("PlayerDied", &GameStateManager::PlayerDied);
    t.Op("LevelFailed", &GameStateManager::LevelFailed);
}

void GameStateManager::Awake() {
    if (!Instance) Instance = this;
}

void GameStateManager::OnEnable() {
    world().SetTimeScale(1);
    engine::Ref<engine::Camera>(engine::Camera::Main())->fieldOfView = 40;
}

void GameStateManager::PlayerDied() {
    Utils::playerIsDead = true;
    cameraController->PlayerDied();
    player->PlayerDied();
    LevelFailed();
}

// Unlike GameStateManager1::LevelFail, this neither checks Utils::playerIsDead nor waits.
void GameStateManager::LevelFailed() {
    UIManager::Instance->LevelFail();
}
