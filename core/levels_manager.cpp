/*
 * Awake sets the time scale to 1; LoadScene starts a sequence that requests the additive load and
 * checks once a frame until it is done.
 */
#include "core/levels_manager.h"

#include "engine/world.h"

IC_REGISTER(LevelsManager, t) {
    t.Op("LoadScene", &LevelsManager::LoadScene);
}

void LevelsManager::Awake() {
    engine::World::Current().SetTimeScale(1);
}

void LevelsManager::LoadScene() {
    StartSequence(LoadGameplay());
}

engine::Task LevelsManager::LoadGameplay() {
    auto op = engine::World::Current().LoadScene("Gameplay", engine::LoadSceneMode::Additive);
    while (!op->isDone) co_await engine::NextFrame{};
}
