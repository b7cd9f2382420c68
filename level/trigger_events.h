#pragma once
// Lets the scene data act on trigger contacts. Every collider counts: no tag or layer test.
#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"

class TriggerEvents : public engine::Behaviour {
    IC_BEHAVIOUR(TriggerEvents)
public:
    engine::EventHook OnTriggerEnterEvent;
    engine::EventHook OnTriggerExitEvent;

    void OnTriggerEnter(engine::SceneObject& other) override;
    void OnTriggerExit(engine::SceneObject& other) override;
};
