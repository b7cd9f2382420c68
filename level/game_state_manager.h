#pragma once
// Publishes the player and the camera rig of the mission for the managers of the other scene,
// and sets the play camera's field of view.
#include "engine/scene/registry.h"

class PlayerController;
class CameraController;

class GameStateManager : public engine::Behaviour {
    IC_BEHAVIOUR(GameStateManager)
public:
    static inline engine::Ref<GameStateManager> Instance;

    engine::Ref<PlayerController> player;  // its path mover is the one the level drives
    engine::Ref<CameraController> cameraController;

    // The death reaction at once, for the scene data.
    void PlayerDied();
    // Shows the failure panel at once.
    void LevelFailed();

    void Awake() override;
    void OnEnable() override;
};
