#pragma once
// Makes sure the ad controller exists from the scene it is placed in on.
#include "engine/scene/registry.h"

class InitializeAds : public engine::Behaviour {
    IC_BEHAVIOUR(InitializeAds)
public:
    void Awake() override;
};
