#pragma once
// A harmless straight mover (tracers, decoration): it only flies forward.
#include "engine/scene/registry.h"

class Bullet : public engine::Behaviour {
    IC_BEHAVIOUR(Bullet)
public:
    float moveSpeed = 6;  // world units per second

    void Update() override;
};
