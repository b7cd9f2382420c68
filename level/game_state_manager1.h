#pragma once
// Owns the outcome of a mission: the level's state on its first frame, the player's death, the
// victory and the unlock of the next mission, and the pause, resume, restart, next and menu
// buttons with the time scale and scene loads that go with them.
#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"

class PlayerController;
class CameraController;

class GameStateManager1 : public engine::Behaviour {
    IC_BEHAVIOUR(GameStateManager1)
public:
    static inline engine::Ref<GameStateManager1> Instance;

    engine::Ref<engine::SceneObject> ad_Loading;  // cover shown around ad moments
    // The player and the camera rig. When they live in another scene (the mission) and so are
    // left empty here, the ones published by GameStateManager are used.
    engine::Ref<PlayerController> player;
    engine::Ref<CameraController> cameraController;
    bool isLevelCompleted = false;
    engine::EventHook OnGameStart;
    engine::EventHook OnGamePause;
    engine::EventHook OnGameComplete;
    engine::EventHook OnGameFail;

    // The player's health ran out.
    void PlayerDied();
    // Shows the failure panel 2 s later, only once the player is dead.
    void LevelFail();
    // The last patch is done: the level is won 0.1 s later unless the player has died.
    void LevelComplete();
    // Records the win of the selected mission and unlocks the next one.
    void UnlockNextLevel();
    void LevelPaused();
    void Resume();
    // Reloads the mission 1 s later.
    void Restart();
    // Gets ready for the next scene load; loads nothing itself.
    void Next();
    // Loads the active scene again by its name.
    void LoadNextLevel();
    void MainMenu();
    // Shows ad_Loading for 2.5 s of real time.
    void ShowAdOnPauseAndCompleteAndFail();
    void ShowBanner();
    // Adds coins to the saved total and shows the new total.
    void AdCoins(int coinsToAdd);

    void Awake() override;
    void Start() override;

private:
    PlayerController& Player() const;
    CameraController& Rig() const;
    engine::Task FailureDisplay(float delay);
    engine::Task Victory();
    engine::Task Reload();
    engine::Task AdCover();
};
