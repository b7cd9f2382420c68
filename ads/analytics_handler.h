#pragma once
// Starts the analytics service once a run and logs the events that scene actions name. The
// service answers its start-up from its own thread, which only sets the ready flag and calls the
// service; an event sent before that is dropped.
#include <atomic>
#include <memory>
#include <string>

#include "engine/scene/registry.h"

class AnalyticsHandler : public engine::Behaviour {
    IC_BEHAVIOUR(AnalyticsHandler)
public:
    static inline engine::Ref<AnalyticsHandler> instance;

    // The service is ready; events are logged only while it is set.
    bool isAnalyticsEnabled() const { return enabled_->load(); }

    void InitAnalytics();
    void _SendEvents(const std::string& name);

    void Awake() override;
    void Start() override;

private:
    // Shared with the service's answer, which may come after this handler is gone.
    std::shared_ptr<std::atomic<bool>> enabled_ = std::make_shared<std::atomic<bool>>(false);
};
