/*
 * Simulates an analytics service and reports what it does to the world's observers. The dependency
 * check waits on an SdkWorker and answers from its job, while collection switches and events are
 * reported from whichever thread made the call. Core holds the state these paths share, and its
 * Note decides whether a report goes out at once or after the worker's tick. The service is built
 * on first use with a copy of the slot's options, so later option changes don't reach it.
 */
#include "engine/services/analytics_sdk.h"

#include <atomic>

#include "engine/scene/world.h"
#include "engine/services/sdk_worker.h"

namespace engine {

const char* DependencyStatusName(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::UnavailableDisabled:
            return "UnavailableDisabled";
        case DependencyStatus::UnavailableMissing:
            return "UnavailableMissing";
        case DependencyStatus::UnavailableOther:
            break;
    }
    return "UnavailableOther";
}

struct SimulatedAnalyticsService::Core {
    World* world;
    SimulatedAnalyticsOptions options;
    std::atomic<bool> collecting{false};
    SdkWorker worker;  // last: it stops first

    Core(World& w, SimulatedAnalyticsOptions o) : world(&w), options(o), worker(w) {}

    // Observers are told on the main thread, so a note from the worker is queued until its jobs
    // have run. The queued action owns a copy of `text` but keeps only the pointer `what`, which
    // must therefore be static text.
    void Note(const char* what, std::string text) {
        if (worker.OnWorkerThread()) {
            worker.ThenOnMain([this, what, text = std::move(text)] { Emit(what, text, true); });
        } else {
            Emit(what, text, false);
        }
    }
    void Emit(const char* what, const std::string& text, bool onServiceThread) {
        world->Emit([&](EngineObserver& o) { o.OnAnalyticsService(what, text, onServiceThread); });
    }
};

SimulatedAnalyticsService::SimulatedAnalyticsService(World& world,
                                                     SimulatedAnalyticsOptions options)
    : core_(std::make_unique<Core>(world, options)) {}

SimulatedAnalyticsService::~SimulatedAnalyticsService() = default;

void SimulatedAnalyticsService::CheckAndFixDependencies(
    std::function<void(DependencyStatus)> done) {
    Core* core = core_.get();
    const double wait = core->options.checkSeconds;
    core->worker.After(wait, "dependency check", [core, done = std::move(done)] {
        // This note is queued, so `done` runs before the observers hear of the check.
        core->Note("check", DependencyStatusName(core->options.status));
        if (done) done(core->options.status);
    });
}

bool SimulatedAnalyticsService::CollectionEnabled() const {
    return core_->collecting.load();
}

void SimulatedAnalyticsService::SetCollectionEnabled(bool enabled) {
    // The exchange yields the previous value, so setting the same state twice reports only the
    // first change, even from two threads at once.
    if (core_->collecting.exchange(enabled) != enabled)
        core_->Note("collection", enabled ? "on" : "off");
}

void SimulatedAnalyticsService::LogEvent(std::string_view name) {
    if (core_->collecting.load()) core_->Note("event", std::string(name));
}

namespace {
struct AnalyticsSlot {
    explicit AnalyticsSlot(World&) {}
    SimulatedAnalyticsOptions options;
    std::unique_ptr<AnalyticsService> service;
};
}  // namespace

AnalyticsService& AnalyticsServiceOf(World& world) {
    auto& slot = world.Service<AnalyticsSlot>();
    if (!slot.service)
        slot.service = std::make_unique<SimulatedAnalyticsService>(world, slot.options);
    return *slot.service;
}

SimulatedAnalyticsOptions& SimulatedAnalyticsOptionsOf(World& world) {
    return world.Service<AnalyticsSlot>().options;
}

}  // namespace engine
