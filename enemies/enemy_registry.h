#pragma once
// The live enemies of a play scene: each enemy adds itself on every activation and is taken out
// once when it dies, so one activated twice stays listed once after its death. The aim assist
// scans the list for the enemy nearest to the touch.
#include <vector>

#include "engine/scene/registry.h"

class EnemyBehaviour;

class EnemyRegistry : public engine::Behaviour {
    IC_BEHAVIOUR(EnemyRegistry)
public:
    static inline engine::Ref<EnemyRegistry> Instance;

    // May hold one enemy more than once; an entry whose enemy was destroyed reads empty.
    std::vector<engine::Ref<EnemyBehaviour>> currentEnemies;

    // Appends `enemy`.
    void RegisterEnemy(EnemyBehaviour* enemy);
    // Removes the first entry of `enemy`, if there is one.
    void UnRegisterEnemy(EnemyBehaviour* enemy);
    // A copy of the list in its order, safe to walk while enemies register or die. An enemy that
    // was destroyed while still listed reads nullptr: callers skip those.
    std::vector<EnemyBehaviour*> GetAllCurrentEnemies();
    // The same copy into `out` (cleared first), which allocates only when `out` must grow.
    void GetAllCurrentEnemies(std::vector<EnemyBehaviour*>& out);

    void Awake() override;
};
