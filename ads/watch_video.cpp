/*
 * Ties a button's click to the rewarded flow: Start finds the button and subscribes, and a click
 * hands RewadFunction to the ad controller.
 */
#include "ads/watch_video.h"

#include "ads/ads_controller.h"
#include "engine/scene/scene_object.h"

IC_REGISTER(WatchVideo, t) {
    t.Field("WatchVideoButton", &WatchVideo::WatchVideoButton);
    t.Field("RewadFunction", &WatchVideo::RewadFunction);
    t.Op("ShowWatchVideo", &WatchVideo::ShowWatchVideo);
}

void WatchVideo::Start() {
    if (!WatchVideoButton) WatchVideoButton = object().Get<engine::Button>();
    // The listener holds a Ref, so a click after this component is gone does nothing.
    WatchVideoButton->onClick.AddListener([self = engine::Ref<WatchVideo>(this)] {
        if (self) self->ShowWatchVideo();
    });
}

void WatchVideo::ShowWatchVideo() {
    AdsController::Get(world()).WatchVideoFunc(RewadFunction);
}
