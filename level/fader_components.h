#pragma once
// Fires a hook a fixed time after the scene data asks for it (the length is scene data).
#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"

class FaderComponents : public engine::Behaviour {
    IC_BEHAVIOUR(FaderComponents)
public:
    float duration = 0;  // seconds of game time
    engine::EventHook DelayEvent;

    // Fires DelayEvent after `duration` seconds.
    void CallEventAfterDelay();

private:
    engine::Task FireAfterDuration();
};
