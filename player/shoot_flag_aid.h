#pragma once
// A development aid that ships with the game, not a test: drives the "Shoot" flag of its own
// animator from the primary pointer button. The type keeps the name PlayerTest, which scene data
// know it by.
#include "engine/motion/animator.h"
#include "engine/scene/registry.h"

class PlayerTest : public engine::Behaviour {
    IC_BEHAVIOUR(PlayerTest)
public:
    void Start() override;
    void Update() override;

private:
    engine::Ref<engine::Animator> animator;
};
