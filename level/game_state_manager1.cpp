/*
 * Takes a mission from its first frame to its outcome and handles the menu buttons. A death runs
 * PlayerDied, LevelFail, FailureDisplay; a win runs LevelComplete, Victory, UnlockNextLevel. The
 * two paths share Utils::playerIsDead, which a failure requires and which stops a win. The world's
 * time scale is the other shared state: pausing lowers it, and the ways out of a pause put it back
 * to 1, because WaitSeconds counts game time.
 */
#include "level/game_state_manager1.h"

#include <string>

#include "ads/ads_controller.h"
#include "core/utils.h"
#include "engine/scene/log.h"
#include "engine/scene/world.h"
#include "hud/audio_manager.h"
#include "hud/ui_manager.h"
#include "level/game_state_manager.h"
#include "player/camera_controller.h"
#include "player/player_controller.h"

IC_REGISTER(GameStateManager1, t) {
    t.Instance(&GameStateManager1::Instance);
    t.Field("ad_Loading", &GameStateManager1::ad_Loading);
    t.Field("player", &GameStateManager1::player);
    t.Field("cameraController", &GameStateManager1::cameraController);
    t.Field("OnGameStart", &GameStateManager1::OnGameStart);
    t.Field("OnGamePause", &GameStateManager1::OnGamePause);
    t.Field("OnGameComplete", &GameStateManager1::OnGameComplete);
    t.Field("OnGameFail", &GameStateManager1::OnGameFail);
    t.Op("PlayerDied", &GameStateManager1::PlayerDied);
    t.Op("LevelFail", &GameStateManager1::LevelFail);
    t.Op("LevelComplete", &GameStateManager1::LevelComplete);
    t.Op("UnlockNextLevel", &GameStateManager1::UnlockNextLevel);
    t.Op("LevelPaused", &GameStateManager1::LevelPaused);
    t.Op("Resume", &GameStateManager1::Resume);
    t.Op("Restart", &GameStateManager1::Restart);
    t.Op("Next", &GameStateManager1::Next);
    t.Op("LoadNextLevel", &GameStateManager1::LoadNextLevel);
    t.Op("MainMenu", &GameStateManager1::MainMenu);
    t.Op("ShowAdOnPauseAndCompleteAndFail", &GameStateManager1::ShowAdOnPauseAndCompleteAndFail);
    t.Op("ShowBanner", &GameStateManager1::ShowBanner);
    t.Op("AdCoins", &GameStateManager1::AdCoins);
}

namespace {

// Turns a null active scene into an exception, so Reload and LoadNextLevel can use the result
// unchecked.
engine::Scene& ActiveScene(engine::World& world) {
    engine::Scene* s = world.ActiveScene();
    if (!s) throw engine::MissingReference("there is no active scene");
    return *s;
}

}  // namespace

void GameStateManager1::Awake() {
    if (!Instance) Instance = this;
}

void GameStateManager1::Start() {
    AdsController::Get(world()).HideBannerNative();
    UIManager::Instance->loadingPanel->SetActive(false);
    world().SetTimeScale(1);
    // The flag is static and outlives a scene load. Left set from the last attempt, it would make
    // Victory give up and let LevelFail through with a living player.
    Utils::playerIsDead = false;
    isLevelCompleted = false;
    // Fired last, so whatever is hooked here already finds time running, the loading panel hidden
    // and the death flag cleared.
    OnGameStart.Invoke();
}

// A reference set on this object wins. The fallback dereferences GameStateManager::Instance, so
// with an empty field this may be called only once that object has woken.
PlayerController& GameStateManager1::Player() const {
    if (player) return *player;
    return *GameStateManager::Instance->player;
}

// Chosen separately from Player(), so one may come from this object and the other from
// GameStateManager.
CameraController& GameStateManager1::Rig() const {
    if (cameraController) return *cameraController;
    return *GameStateManager::Instance->cameraController;
}

void GameStateManager1::PlayerDied() {
    // Must be set before LevelFail, which returns at once while the flag is false.
    Utils::playerIsDead = true;
    Rig().PlayerDied();
    Player().PlayerDied();
    LevelFail();
}

void GameStateManager1::LevelFail() {
    if (!Utils::playerIsDead) return;
    OnGameFail.Invoke();
    AudioManager::Instance->LevelFail();
    // The hook and the sound have already gone out; only the panel and the analytics event wait.
    StartSequence(FailureDisplay(2));
}

engine::Task GameStateManager1::FailureDisplay(float delay) {
    co_await engine::WaitSeconds(delay);
    UIManager::Instance->LevelFail();
    // The index is sent as stored, so failing the mission at index 0 reports "LevelFailed : 0".
    engine::Analytics::CustomEvent("LevelFailed : " +
                                   std::to_string(Utils::SelectedLevelIndex(world())));
}

void GameStateManager1::LevelComplete() {
    StartSequence(Victory());
}

engine::Task GameStateManager1::Victory() {
    // The flag is read after this wait, so a player who dies 0.05 s after the last patch still
    // loses the win.
    co_await engine::WaitSeconds(0.1);
    // A level is never won after the player died.
    if (Utils::playerIsDead) co_return;
    isLevelCompleted = true;
    AudioManager::Instance->LevelComplete();
    OnGameComplete.Invoke();
    UIManager::Instance->LevelComplete();
    UnlockNextLevel();
}

// Also callable from scene data, where it runs without Victory's wait or death check. The tutorial
// flags depend on both the index and the tutorial test: index 0 can set only the first, index 1
// only the second.
void GameStateManager1::UnlockNextLevel() {
    if (Utils::SelectedLevelIndex(world()) == 0 && Utils::IsTutorial(world()))
        Utils::isFirstTutorialActive = true;
    if (Utils::SelectedLevelIndex(world()) == 1 && Utils::IsTutorial2(world()))
        Utils::isSecondTutorialActive = true;
    Utils::UnlockNextLevel(world());
    engine::Analytics::CustomEvent("LevelCompleted : " +
                                   std::to_string(Utils::SelectedLevelIndex(world())));
}

// The pause panel's activation then sets 1e-5, the scale in force while paused.
void GameStateManager1::LevelPaused() {
    OnGamePause.Invoke();
    // Has to precede the panel; set afterwards, it would overwrite the scale that the panel's
    // activation puts in force.
    world().SetTimeScale(1e-7f);
    UIManager::Instance->LevelPaused();
}

void GameStateManager1::Resume() {
    AdsController::Get(world()).HideBannerNative();
    world().SetTimeScale(1);
    UIManager::Instance->Resume();
}

void GameStateManager1::Restart() {
    // Needed before Reload starts: its 1 s wait is game time, and at the paused scale of 1e-5 it
    // would last 100,000 real seconds.
    world().SetTimeScale(1);
    UIManager::Instance->loadingPanel->SetActive(true);
    AdsController::Get(world()).HideBannerNative();
    StartSequence(Reload());
}

engine::Task GameStateManager1::Reload() {
    co_await engine::WaitSeconds(1);
    world().UnloadScene("Gameplay");
    world().UnloadUnusedAssets();
    // The mission scene adds "Gameplay" again on its own.
    world().LoadScene(ActiveScene(world()).BuildIndex(), engine::LoadSceneMode::Single);
}

// The load itself is what the scene data wires next to it (LoadNextLevel).
void GameStateManager1::Next() {
    world().SetTimeScale(1);
    UIManager::Instance->loadingPanel->SetActive(true);
    AdsController::Get(world()).HideBannerNative();
}

void GameStateManager1::LoadNextLevel() {
    // Goes at once, without Reload's wait or its explicit unload of "Gameplay".
    world().LoadScene(ActiveScene(world()).Name(), engine::LoadSceneMode::Single);
}

void GameStateManager1::MainMenu() {
    world().SetTimeScale(1);
    UIManager::Instance->loadingPanel->SetActive(true);
    AdsController::Get(world()).HideBannerNative();
    world().UnloadUnusedAssets();
    world().LoadScene("MainMenu", engine::LoadSceneMode::Single);
    engine::Analytics::CustomEvent("AbortMission");
}

void GameStateManager1::ShowAdOnPauseAndCompleteAndFail() {
    StartSequence(AdCover());
}

// Real time, so that the cover comes down while the game is paused.
engine::Task GameStateManager1::AdCover() {
    ad_Loading->SetActive(true);
    // Nothing happens between the three waits; only their sum, 0.5 + 0.5 + 1.5 = 2.5 s, matters.
    co_await engine::WaitRealSeconds(0.5);
    co_await engine::WaitRealSeconds(0.5);
    co_await engine::WaitRealSeconds(1.5);
    ad_Loading->SetActive(false);
}

void GameStateManager1::ShowBanner() {
    AdsController::Get(world()).ShowBanner();
}

void GameStateManager1::AdCoins(int coinsToAdd) {
    Utils::AddCoins(world(), coinsToAdd);
    // The total is read back after the addition, so the counter shows what is stored. Going from
    // 950 to 1050 changes the text from "950" to "1K".
    UIManager::Instance->UpdateCoins(Utils::Coins(world()));
}
