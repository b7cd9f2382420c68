#pragma once
// Names an enemy's navigation-mesh path mover and its navigation agent for the scene data. It
// does nothing itself: the mover sends the agent along a waypoint path, and the agent walks.
#include "engine/motion/navigation_path_mover.h"
#include "engine/physics/navigation.h"
#include "engine/scene/registry.h"

class EnemyMovement : public engine::Behaviour {
    IC_BEHAVIOUR(EnemyMovement)
public:
    engine::Ref<engine::NavigationPathMover> navMovement;
    engine::Ref<engine::NavigationAgent> navAgent;
};
