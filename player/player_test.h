#pragma once
// Development aid: drives the "Shoot" flag of its own animator from the primary pointer button.
#include "engine/animator.h"
#include "engine/registry.h"

class PlayerTest : public engine::Behaviour {
    IC_BEHAVIOUR(PlayerTest)
public:
    void Start() override;
    void Update() override;

private:
    engine::Ref<engine::Animator> animator;
};
