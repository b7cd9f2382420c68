#pragma once
// The player's state, turned from the touch hold every frame, and the character's animation.
#include <vector>

#include "engine/motion/animator.h"
#include "engine/scene/registry.h"
#include "player/input_manager.h"
#include "player/player_state.h"

class PlayerController : public engine::Behaviour {
    IC_BEHAVIOUR(PlayerController)
public:
    PlayerState playerState = IsSwitching;
    engine::Ref<InputManager> inputManager;
    engine::Ref<engine::Animator> playerAnimator;
    std::vector<engine::Ref<engine::SceneObject>> playerModels;  // by character index

    // Sets the state and nothing else (path and animation events of the scene data).
    void SwicthState(int stateIndex);
    // Plays the death animation.
    void PlayerDied();
    // Keeps the rotation about X and Y, zeroes the one about Z.
    void ResetPlayerRotationInZ();

    void Start() override;
    void Update() override;

private:
    double timeElapsed = 0;  // game time of the last frame spent switching, seconds
};
