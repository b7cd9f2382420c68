#pragma once
// Holds an enemy's navigation-mesh mover and agent for the scene data. It does nothing itself.
#include "engine/registry.h"

class EnemyMovement : public engine::Behaviour {
    IC_BEHAVIOUR(EnemyMovement)
public:
    // The engine has no navigation-mesh package yet: these name the objects that will carry them.
    engine::Ref<engine::SceneObject> navMovement;
    engine::Ref<engine::SceneObject> navAgent;
};
