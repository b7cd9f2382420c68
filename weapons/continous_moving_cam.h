#pragma once
// The camera's idle sway: a slow figure of eight of its local position, x at twice the rate of y,
// while its local z is pulled back to where it stood on the first frame. It rides on whatever
// else moves the camera (the recoil's kicks), easing rather than setting.
#include "engine/scene/registry.h"

class ContinousMovingCam : public engine::Behaviour {
    IC_BEHAVIOUR(ContinousMovingCam)
public:
    float frequency = 1;       // radians of the sway per second of game time
    float magnitude = 0.008f;  // world units a frame at full ease

    float initialZVal = 0;  // local z on the first frame

    void Start() override;
    void Update() override;
};
