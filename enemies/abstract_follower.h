#pragma once
// Drives straight ahead along its own facing; on request it slows by one unit per second each
// second until it stands, and stays standing until the scene data gives it a speed again.
#include "engine/scene/registry.h"

class AbstractFollower : public engine::Behaviour {
    IC_BEHAVIOUR(AbstractFollower)
public:
    float moveSpeed = 0;  // world units per second of game time

    // Starts the slow-down; its first step is taken at once.
    void ReduceTheSpeed();

    void Update() override;

private:
    engine::Task SlowDown();
};
