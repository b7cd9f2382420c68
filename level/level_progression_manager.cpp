/*
 * Runs a mission as timed sequences that start one another. PatchSequence readies a patch and ends
 * in SpawnWave, whose WaveSequence switches the enemies on and sets the kill count. From there
 * progress waits on UpdateEnemies, which starts the next wave or EndOfPatch, and that leads to the
 * next PatchSequence or the win. CurrentPatch and CurrentWave read patchIndex and the patch's own
 * waveIndex at the time of the call, so a step that uses them after a wait acts on whatever is
 * current by then.
 */
#include "level/level_progression_manager.h"

#include <string>

#include "core/utils.h"
#include "engine/scene/log.h"
#include "engine/scene/range_checks.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "hud/audio_manager.h"
#include "hud/fader.h"
#include "hud/ui_manager.h"
#include "level/game_state_manager.h"
#include "level/game_state_manager1.h"
#include "level/intro_timeline.h"
#include "player/camera_controller.h"
#include "player/player_controller.h"

IC_REGISTER(LevelProgressionManager, t) {
    t.Field("playerController", &LevelProgressionManager::playerController);
    t.Field("cameraController", &LevelProgressionManager::cameraController);
    t.Field("noOfPatches", &LevelProgressionManager::noOfPatches);
    t.State("patchIndex", &LevelProgressionManager::patchIndex);
    t.State("currentNoOfEnemiesInScene", &LevelProgressionManager::currentNoOfEnemiesInScene);
    t.State("waveIndex", [](const LevelProgressionManager& m) {
        // A negative index becomes a huge unsigned one and fails the size test like an index past
        // the end, so the readout gives 0 instead of reading outside the list.
        const auto i = static_cast<std::size_t>(m.PatchIndex());
        return i < m.patches.size() ? m.patches[i].waveIndex : 0;
    });
    t.Field("patches", &LevelProgressionManager::patches);
    t.Op("EnemyDied", &LevelProgressionManager::EnemyDied);
    t.Op("UpdateEnemies", &LevelProgressionManager::UpdateEnemies);
    t.Op("SpawnWave", &LevelProgressionManager::SpawnWave);
    t.Op("ActivateEnemiesAndPaths", &LevelProgressionManager::ActivateEnemiesAndPaths);
    t.Op("PlayIntro", &LevelProgressionManager::PlayIntro);
    t.Op("SetPlayerPosAndRot", &LevelProgressionManager::SetPlayerPosAndRot);
    t.Op("SetPlayerPath", &LevelProgressionManager::SetPlayerPath);
    t.Op("SetPlayerPathEvents", &LevelProgressionManager::SetPlayerPathEvents);
    t.Op("AddEventToSpline", &LevelProgressionManager::AddEventToSpline);
    t.Op("SplineMoveCustomEventFunctions",
         &LevelProgressionManager::SplineMoveCustomEventFunctions);
}

// ---- Level start ----

void LevelProgressionManager::OnEnable() {
    patchIndex = 0;
    UIManager::Instance->InitiatePatchCounterUI(noOfPatches);
    StartSequence(PatchSequence(patchIndex));
    AudioManager::Instance->LevelStarted();
    engine::Analytics::CustomEvent("Level " + std::to_string(Utils::SelectedLevelIndex(world())));
}

// ---- Patches ----

engine::Task LevelProgressionManager::PatchSequence(int index) {
    // This reference is kept across the waits, so `patches` must not grow or shrink while the
    // sequence runs. The helpers called below go by patchIndex instead, which both callers pass as
    // `index`.
    Patch& patch = engine::ElementAt(patches, index, "patches");
    patch.envPatch->SetActive(true);
    UIManager::Instance->UpdatePatchCounterUI(patchIndex);
    GameStateManager::Instance->cameraController->Pivot().transform().SetLocalEulerAngles(
        glm::vec3(patch.cameraRotAngleSettings, 0, 0));

    co_await engine::WaitSeconds(patch.roundStartDelay);

    // The path is set before PlayIntro, which pauses the mover, so that the pause falls on the new
    // path and not on the one before it.
    SetPlayerPosAndRot();
    SetPlayerPath();
    SetPlayerPathEvents();
    // Without an intro the loop below ends at once unless another cutscene is playing.
    // OnIntroComplete fires either way, so its listeners can't take it as a sign that an intro was
    // shown.
    if (patch.playIntro) PlayIntro();
    while (IntroTimeline::Instance->playableDirector->IsPlaying()) co_await engine::NextFrame{};
    patch.OnIntroComplete.Invoke();

    co_await engine::WaitSeconds(patch.waitAfterIntro);

    SpawnWave();
}

void LevelProgressionManager::SetPlayerPosAndRot() {
    const glm::vec3 start = CurrentPatch().playerPos->transform().Position();
    GameStateManager::Instance->player->transform().SetPosition(start);
}

void LevelProgressionManager::SetPlayerPath() {
    PlayerMover().SetPath(&*CurrentPatch().playerPath);
}

void LevelProgressionManager::SetPlayerPathEvents() {
    const std::size_t count = CurrentPatch().playerPathEvents.size();
    for (std::size_t i = 0; i < count; ++i) AddEventToSpline(static_cast<int>(i));
}

// Listeners stay on the mover for the rest of the mission: a later patch's waypoint i runs its
// own event i once per patch so far that had an event i.
void LevelProgressionManager::AddEventToSpline(int index) {
    // An index the mover has no waypoint event for stops here. One that is merely beyond this
    // path's waypoints is warned about below and still gets its listener.
    if (!engine::InRange("LevelProgressionManager.AddEventToSpline", "waypoint event index", index,
                         0, static_cast<int64_t>(engine::PathMover::kMaxWaypointEvents) - 1))
        return;
    Patch& patch = CurrentPatch();
    if (patch.playerPath && index >= static_cast<int>(patch.playerPath->WaypointCount()))
        engine::Log::Warn("LevelProgressionManager: path event " + std::to_string(index) +
                          " of patch " + std::to_string(patchIndex) + " has no waypoint on \"" +
                          patch.playerPath->object().Path() + "\" (" +
                          std::to_string(patch.playerPath->WaypointCount()) +
                          " waypoints); it fires only on a later path that long");
    // The listener holds a Ref and tests it, because the mover sits on the player and can still
    // reach waypoints when this manager is gone.
    engine::Ref<LevelProgressionManager> self(this);
    PlayerMover().WaypointEvent(static_cast<std::size_t>(index)).AddListener([self, index] {
        if (LevelProgressionManager* m = self.get()) m->SplineMoveCustomEventFunctions(index);
    });
}

void LevelProgressionManager::SplineMoveCustomEventFunctions(int index) {
    Patch& patch = CurrentPatch();
    if (index < 0 || index >= static_cast<int>(patch.playerPathEvents.size())) {
        // A listener left by an earlier patch with more path events than this one.
        engine::Log::Warn("LevelProgressionManager: patch " + std::to_string(patchIndex) +
                          " has no path event " + std::to_string(index));
        return;
    }
    patch.playerPathEvents[static_cast<std::size_t>(index)].Invoke();
}

void LevelProgressionManager::PlayIntro() {
    IntroTimeline::Instance->StartIntroTimeline();
    // PatchSequence does not resume the mover after the cutscene. In this class only PlayerSwitch
    // does, a second after a wave's count has run out.
    PlayerMover().Pause();
    GameStateManager::Instance->player->playerState = IsCrouch;
}

// ---- Waves ----

void LevelProgressionManager::SpawnWave() {
    const Patch& patch = CurrentPatch();
    // In a patch without waves no index passes, neither the initial 0 nor the -1 that
    // UpdateEnemies leaves there, so nothing starts.
    if (patch.waveIndex >= 0 && patch.waveIndex < static_cast<int>(patch.waves.size()))
        StartSequence(WaveSequence());
}

// The wave is looked up again after the wait: it is whatever wave is current by then.
engine::Task LevelProgressionManager::WaveSequence() {
    co_await engine::WaitSeconds(CurrentWave().startDelay);
    ActivateEnemiesAndPaths();
    // Set rather than added to, so a count that went below zero in an earlier wave is dropped.
    // With five enemies listed and noOfEnemies at 3, the third kill ends the wave.
    currentNoOfEnemiesInScene = CurrentWave().noOfEnemies;
}

void LevelProgressionManager::ActivateEnemiesAndPaths() {
    Wave& wave = CurrentWave();
    for (auto& enemy : wave.enemies) enemy->SetActive(true);
    for (auto& path : wave.paths) path->SetActive(true);
}

void LevelProgressionManager::EnemyDied() {
    UpdateEnemies();
}

void LevelProgressionManager::UpdateEnemies() {
    // Held at the bottom: a wave's count from scene data may start at the lowest integer.
    currentNoOfEnemiesInScene = engine::SaturatingAdd(currentNoOfEnemiesInScene, -1);
    if (currentNoOfEnemiesInScene > 0) return;
    Patch& patch = CurrentPatch();
    // With three waves this is 2: clearing wave 0 or 1 moves waveIndex on, clearing wave 2 ends
    // the patch. The cast comes before the subtraction, so an empty list gives -1 and goes
    // straight to EndOfPatch.
    const int lastWave = static_cast<int>(patch.waves.size()) - 1;
    if (patch.waveIndex < lastWave) {
        ++patch.waveIndex;
        SpawnWave();
    } else {
        patch.waveIndex = lastWave;
        StartSequence(EndOfPatch());
    }
    // Started after the last wave too: with the default waitBeforeFade of 3 seconds, the player is
    // moving again two seconds before the fade.
    StartSequence(PlayerSwitch());
}

engine::Task LevelProgressionManager::PlayerSwitch() {
    co_await engine::WaitSeconds(1);
    playerController->playerState = IsSwitching;
    PlayerMover().Resume();
}

engine::Task LevelProgressionManager::EndOfPatch() {
    co_await engine::WaitSeconds(CurrentPatch().waitBeforeFade);
    Fader::Instance->FadeInOut(CurrentPatch().fadeDuration);
    // With three patches, indexes 0 and 1 lead to the next patch and 2 to the win. patchIndex must
    // move before PatchSequence starts, as its helpers find their patch through it. The fade is
    // not awaited, so the next patch's roundStartDelay runs alongside it.
    if (patchIndex < static_cast<int>(patches.size()) - 1) {
        ++patchIndex;
        StartSequence(PatchSequence(patchIndex));
        co_return;
    }
    co_await engine::WaitSeconds(3);
    GameStateManager1::Instance->LevelComplete();
}

// ---- Lookups ----

Patch& LevelProgressionManager::CurrentPatch() {
    return engine::ElementAt(patches, patchIndex, "patches");
}

Wave& LevelProgressionManager::CurrentWave() {
    Patch& patch = CurrentPatch();
    return engine::ElementAt(patch.waves, patch.waveIndex, "waves");
}

engine::PathMover& LevelProgressionManager::PlayerMover() const {
    engine::PathMover* mover =
        GameStateManager::Instance->player->object().Get<engine::PathMover>();
    if (!mover) throw engine::MissingReference("the player has no PathMover");
    return *mover;
}
