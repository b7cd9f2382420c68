#pragma once
// Lets the scene data act when an object is switched on or off.
#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"

class EnableDisableEvents : public engine::Behaviour {
    IC_BEHAVIOUR(EnableDisableEvents)
public:
    engine::EventHook OnGameobjectEnable;
    engine::EventHook OnGameobjectDisable;

    void OnEnable() override;
    void OnDisable() override;
};
