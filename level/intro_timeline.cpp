/*
 * Plays a cutscene on the director and fires a hook when playback ends. Both start operations go
 * through StartTimeline, which hands over the asset, plays it and then starts a watch that polls
 * the director once a frame.
 */
#include "level/intro_timeline.h"

#include "engine/scene/scene_object.h"

IC_REGISTER(IntroTimeline, t) {
    t.Instance(&IntroTimeline::Instance);
    t.Field("playableDirector", &IntroTimeline::playableDirector);
    t.Field("introTimeline", &IntroTimeline::introTimeline);
    t.Field("OnTimelineComplete", &IntroTimeline::OnTimelineComplete);
    t.Op("StartIntroTimeline", &IntroTimeline::StartIntroTimeline);
    t.Op("StartTimeline", &IntroTimeline::StartTimeline);
    t.Op("SetParentAsNull", &IntroTimeline::SetParentAsNull);
}

void IntroTimeline::Awake() {
    if (!Instance) Instance = this;
}

void IntroTimeline::StartIntroTimeline() {
    StartTimeline(&*introTimeline);
}

void IntroTimeline::StartTimeline(engine::TimelineAsset* asset) {
    playableDirector->SetAsset(asset);
    // Must come before the watch starts: CompletionWatch ends as soon as the director is not
    // playing, so the hook would fire straight away.
    playableDirector->Play();
    StartSequence(CompletionWatch());
}

// Each start watches on its own, so two starts of one cutscene report its end twice.
engine::Task IntroTimeline::CompletionWatch() {
    while (playableDirector->IsPlaying()) co_await engine::NextFrame{};
    // Reached whenever playback ceases, so a cutscene stopped early counts as complete too.
    OnTimelineComplete.Invoke();
}

// A null object is ignored.
void IntroTimeline::SetParentAsNull(engine::SceneObject* obj) {
    if (obj) obj->SetParent(nullptr, true);
}
