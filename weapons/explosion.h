#pragma once
// A one-off burst: shakes the camera hard when it appears and removes itself a second later.
// Scene data may give it a blast: every live enemy within the radius takes the damage, in cover
// or not, so a vehicle blown up beside a squad takes the squad with it.
#include <cstdint>

#include "engine/scene/registry.h"

class Explosion : public engine::Behaviour {
    IC_BEHAVIOUR(Explosion)
public:
    float blastRadius = 0;  // world units from the burst; 0: no blast
    int32_t blastDamage = 0;

    void OnEnable() override;
    void Start() override;
};
