#pragma once
// Drives a mission's chain of patches: switches each patch on, places the player and sends it
// along the patch's path, starts the waves one after another, counts the kills the scene reports,
// fades to the next patch and, after the last one, hands the win to the level outcome.
#include <vector>

#include "engine/motion/path.h"
#include "engine/scene/registry.h"
#include "level/patch.h"

class PlayerController;
class CameraController;

class LevelProgressionManager : public engine::Behaviour {
    IC_BEHAVIOUR(LevelProgressionManager)
public:
    engine::Ref<PlayerController> playerController;  // set to running after every cleared wave
    engine::Ref<CameraController> cameraController;
    int32_t noOfPatches = 0;  // markers of the HUD's patch counter; must match `patches`
    std::vector<Patch> patches;

    // One counted kill (wired to the death hooks of the enemies that count).
    void EnemyDied();
    // Counts one kill; at zero starts the next wave or ends the patch. Extra kills advance again.
    void UpdateEnemies();
    // Starts the current wave of the current patch, if there is one.
    void SpawnWave();
    // Switches on the current wave's enemies, then its paths.
    void ActivateEnemiesAndPaths();
    // Plays the intro cutscene with the player held crouched.
    void PlayIntro();
    // Moves the player to the current patch's start point; the rotation stays.
    void SetPlayerPosAndRot();
    // Sends the player's mover along the current patch's path from its start.
    void SetPlayerPath();
    // Hooks every path event of the current patch to the mover's waypoint of the same index.
    void SetPlayerPathEvents();
    // Adds a listener to the mover's waypoint `index` that runs the current patch's event `index`.
    void AddEventToSpline(int index);
    // Runs path event `index` of the patch current at the time of the call.
    void SplineMoveCustomEventFunctions(int index);

    // Index of the current patch.
    int PatchIndex() const { return patchIndex; }
    // Kills still to come in the current wave (0 or below while no wave counts).
    int CurrentNoOfEnemiesInScene() const { return currentNoOfEnemiesInScene; }

    void OnEnable() override;

private:
    Patch& CurrentPatch();
    Wave& CurrentWave();
    engine::PathMover& PlayerMover() const;
    engine::Task PatchSequence(int index);
    engine::Task WaveSequence();
    engine::Task PlayerSwitch();
    engine::Task EndOfPatch();

    int patchIndex = 0;
    int currentNoOfEnemiesInScene = 0;
};
