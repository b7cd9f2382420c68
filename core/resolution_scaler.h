#pragma once
// Renders below the native resolution (three quarters by default) to keep phones cool and the
// frame rate up. The first scaler of a run decides; every scaler survives scene loads.
#include "engine/scene/registry.h"

class ResolutionScaler : public engine::Behaviour {
    IC_BEHAVIOUR(ResolutionScaler)
public:
    int32_t targetFramRate = 60;

    // The first instance created in this run.
    static inline engine::Ref<ResolutionScaler> instance;

    void Awake() override;
    // Sets the resolution to the recorded native size times `scale`, cut to whole pixels.
    void SetResolutionCustom(float scale);

    float resolutionScale = 0.75f;
    float defaultResolutionWidth = 0, defaultResolutionHeight = 0;
    float currentResolutionWidth = 0, currentResolutionHeight = 0;
};
