/*
 * Awake sets the time scale to 1; the LoadScene operation starts a sequence that adds Gameplay and
 * lasts until loading is done.
 */
#include "core/levels_manager.h"

#include "engine/scene/world.h"

IC_REGISTER(LevelsManager, t) {
    t.Op("LoadScene", &LevelsManager::LoadScene);
}

void LevelsManager::Awake() {
    world().SetTimeScale(1);
}

void LevelsManager::LoadScene() {
    StartSequence(LoadGameplay());
}

engine::Task LevelsManager::LoadGameplay() {
    auto op = world().LoadScene("Gameplay", engine::LoadSceneMode::Additive);
    while (!op->isDone) co_await engine::NextFrame{};
}
