#pragma once
// Asks the device for the frame rate the scene wants.
#include "engine/scene/registry.h"

class FrameRateAdjuster : public engine::Behaviour {
    IC_BEHAVIOUR(FrameRateAdjuster)
public:
    int32_t targetFrameRate = 60;
    void Start() override;
};
