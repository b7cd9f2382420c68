#pragma once
// What the outside (tests, the headless runner's trace) can listen to.
#include <string_view>

#include "engine/log.h"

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
    // After every frame, once deferred destruction is done.
    virtual void OnFrameEnd() {}
};

}  // namespace engine
