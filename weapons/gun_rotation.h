#pragma once
// A constant spin, for showcase objects such as a gun on a stand.
#include "engine/scene/registry.h"

class GunRotation : public engine::Behaviour {
    IC_BEHAVIOUR(GunRotation)
public:
    float rotationSpeed = 0;  // degrees per second of game time

    void Update() override;
};
