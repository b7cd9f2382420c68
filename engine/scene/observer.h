#pragma once
// What the outside (tests, the headless runner's trace) can listen to.
#include <string_view>

#include "engine/scene/log.h"

namespace engine {

class EngineObserver {
public:
    virtual ~EngineObserver() = default;
    virtual void OnLog(LogLevel, std::string_view) {}
    virtual void OnAnalyticsEvent(std::string_view) {}
    virtual void OnSceneLoaded(std::string_view) {}
    virtual void OnSceneUnloaded(std::string_view) {}
    virtual void OnStoreWrite(std::string_view /*key*/, int /*value*/) {}
    virtual void OnTimeScale(float) {}
    // The ad network: `what` ("init", "request", "loaded", "failed", "show", "close", "reward",
    // "paid"), the ad's kind ("banner", "native", "interstitial", "rewarded"; empty for "init")
    // and unit, and whether the network did it on its own thread. Heard on the main thread.
    virtual void OnAdEvent(std::string_view /*what*/, std::string_view /*kind*/,
                           std::string_view /*unit*/, bool /*onServiceThread*/) {}
    // The analytics service: "check" with the dependency status, "collection" with "on" or
    // "off", or "event" with the event's name. Heard on the main thread.
    virtual void OnAnalyticsService(std::string_view /*what*/, std::string_view /*text*/,
                                    bool /*onServiceThread*/) {}
    // After every frame, once deferred destruction is done.
    virtual void OnFrameEnd() {}
};

}  // namespace engine
