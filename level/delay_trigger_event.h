#pragma once
// Fires a hook some seconds after the scene data asks for it.
#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"

class DelayTriggerEvent : public engine::Behaviour {
    IC_BEHAVIOUR(DelayTriggerEvent)
public:
    engine::EventHook delayEvent;

    // Fires delayEvent after `delay` seconds of game time; calls run side by side.
    void CallAfterDelay(float delay);

private:
    engine::Task FireAfter(float delay);
};
