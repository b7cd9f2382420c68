#pragma once
// A button that starts the rewarded flow; its own hook is the reward, run only if an ad was ready
// and the player watched it to the end.
#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"
#include "engine/ui/ui.h"

class WatchVideo : public engine::Behaviour {
    IC_BEHAVIOUR(WatchVideo)
public:
    engine::Ref<engine::Button> WatchVideoButton;  // this object's button when not set
    engine::EventHook RewadFunction;

    void ShowWatchVideo();
    void Start() override;
};
