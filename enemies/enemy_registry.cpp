/*
 * Keeps the list of living enemies: EnemyBehaviour adds itself when enabled, and EnemyHealth
 * removes it at death.
 */
#include "enemies/enemy_registry.h"

#include "enemies/enemy_behaviour.h"

void EnemyRegistry::Awake() {
    // The first registry to wake stays the shared one while it exists.
    if (!Instance) Instance = this;
}

void EnemyRegistry::RegisterEnemy(EnemyBehaviour* enemy) {
    currentEnemies.emplace_back(enemy);
}

void EnemyRegistry::UnRegisterEnemy(EnemyBehaviour* enemy) {
    if (!enemy) return;
    for (auto it = currentEnemies.begin(); it != currentEnemies.end(); ++it)
        if (it->get() == enemy) {
            // Erasing invalidates the iterator, so the loop must end here.
            currentEnemies.erase(it);
            return;
        }
}

std::vector<EnemyBehaviour*> EnemyRegistry::GetAllCurrentEnemies() {
    std::vector<EnemyBehaviour*> out;
    GetAllCurrentEnemies(out);
    return out;
}

void EnemyRegistry::GetAllCurrentEnemies(std::vector<EnemyBehaviour*>& out) {
    // Old contents go first, so a caller can reuse one vector between calls.
    out.clear();
    for (const auto& e : currentEnemies) out.push_back(e.get());
}

IC_REGISTER(EnemyRegistry, t) {
    t.Instance(&EnemyRegistry::Instance);
    t.State("currentEnemies", &EnemyRegistry::currentEnemies);
    t.Op("RegisterEnemy", &EnemyRegistry::RegisterEnemy);
    t.Op("UnRegisterEnemy", &EnemyRegistry::UnRegisterEnemy);
}
