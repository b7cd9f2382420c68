#pragma once
// The aim assist: while the player stands up to shoot it picks, every frame, the live enemy whose
// aim point lies horizontally nearest on screen to the touch, marks it and offers its aim point
// to the player's weapon. Height, depth, cover and line of sight do not count; on a tie the
// enemy listed first in the registry wins.
#include <vector>

#include "engine/scene/registry.h"

class EnemyBehaviour;
class InputManager;

class TargetSpecifier : public engine::Behaviour {
    IC_BEHAVIOUR(TargetSpecifier)
public:
    static inline engine::Ref<TargetSpecifier> Instance;

    engine::Ref<InputManager> inputManager;          // whose pointer position is the touch
    engine::Ref<engine::SceneObject> currentTarget;  // the chosen enemy's aim point, may be empty

    // Marks the enemy nearest to the touch across the screen and returns its aim point (nullptr
    // when no enemy is listed).
    engine::SceneObject* FindClosest();

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    std::vector<EnemyBehaviour*> enemies_;  // the registry's snapshot, reused every frame
};
