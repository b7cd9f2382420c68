#pragma once
// On a panel: the native banner shows while the panel is on, at the bottom left or right.
#include "engine/scene/registry.h"

class NativeBanner : public engine::Behaviour {
    IC_BEHAVIOUR(NativeBanner)
public:
    bool bottomright = false;

    void OnEnable() override;
    void OnDisable() override;
};
