#pragma once
// Plays the mission's cutscenes on the scene's timeline player and tells the scene data when one
// is over. The level progression waits on its player before the first wave of a patch.
#include "engine/motion/timeline.h"
#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"

class IntroTimeline : public engine::Behaviour {
    IC_BEHAVIOUR(IntroTimeline)
public:
    static inline engine::Ref<IntroTimeline> Instance;

    engine::Ref<engine::TimelinePlayer> playableDirector;
    engine::Ref<engine::TimelineAsset> introTimeline;
    engine::EventHook OnTimelineComplete;

    // Plays the intro cutscene.
    void StartIntroTimeline();
    // Plays `asset` from its start and fires OnTimelineComplete once it no longer plays.
    void StartTimeline(engine::TimelineAsset* asset);
    // Takes `obj` out of its parent, keeping it in the scene where it stands.
    void SetParentAsNull(engine::SceneObject* obj);

    void Awake() override;

private:
    engine::Task CompletionWatch();
};
