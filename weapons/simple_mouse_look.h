#pragma once
// Turns an object left and right while a finger drags across the screen, about the world
// vertical, keeping it level.
#include "engine/scene/registry.h"

class SimpleMouseLook : public engine::Behaviour {
    IC_BEHAVIOUR(SimpleMouseLook)
public:
    float mouseSensitivity = 100;  // degrees per unit of the pointer axis and second of frame time

    float rotY = 0;  // current yaw, degrees

    void Start() override;
    void Update() override;
};
