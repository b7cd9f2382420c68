#pragma once
// The world-space bar over a character's head. Only what the health components drive lives here
// for now: the bar's height above the character and its size factor, 0 while hidden.
#include "engine/registry.h"

class HealthBar : public engine::Behaviour {
    IC_BEHAVIOUR(HealthBar)
public:
    float yOffset = 0;  // height above the object's origin, world units
    float scale = 1;    // size factor; 0 hides the bar

    // Sets `scale` to `v` when `v` is 0 or more.
    void SetScale(float v);
    // Moves `yOffset` towards `target` by the share (deltaTime x 30, at most all) of the gap, so
    // at 60 frames per second each frame closes half of what is left.
    void EaseYOffset(float target, float deltaTime);
};
