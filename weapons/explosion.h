#pragma once
// A one-off burst: shakes the camera hard when it appears and removes itself a second later.
#include "engine/registry.h"

class Explosion : public engine::Behaviour {
    IC_BEHAVIOUR(Explosion)
public:
    void OnEnable() override;
};
