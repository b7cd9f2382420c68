/*
 * Keeps one handler alive across scenes. Awake claims the static slot or destroys the newcomer,
 * Start asks the service to check its dependencies, and a good answer turns collection on and
 * opens the gate that _SendEvents tests.
 */
#include "ads/analytics_handler.h"

#include "engine/scene/log.h"
#include "engine/scene/world.h"
#include "engine/services/analytics_sdk.h"

IC_REGISTER(AnalyticsHandler, t) {
    t.Instance(&AnalyticsHandler::instance);
    t.State("isAnalyticsEnabled", [](const AnalyticsHandler& h) { return h.isAnalyticsEnabled(); });
    t.Op("InitAnalytics", &AnalyticsHandler::InitAnalytics);
    t.Op("_SendEvents", &AnalyticsHandler::_SendEvents);
}

void AnalyticsHandler::Awake() {
    engine::World& world = this->world();
    if (instance && instance.get() != this) {
        world.Destroy(&object());
        return;
    }
    instance = this;
    world.DontDestroyOnLoad(&object());
}

void AnalyticsHandler::Start() {
    if (instance.get() != this) return;  // a second handler, on its way out
    InitAnalytics();
}

void AnalyticsHandler::InitAnalytics() {
    engine::World& world = this->world();
    // With no network nothing is requested and the flag stays false; a later call of
    // InitAnalytics, which scene actions can make, tries again.
    if (world.platform().Reachability() == engine::NetworkReachability::NotReachable) return;
    engine::AnalyticsService& service = engine::AnalyticsServiceOf(world);
    service.CheckAndFixDependencies(
        [enabled = enabled_, &service, w = &world](engine::DependencyStatus status) {
            // The service's thread: the flag and the service only; the line goes to the main one.
            if (status == engine::DependencyStatus::Available) {
                // Collection goes on before the flag is stored, so a main thread that reads true
                // finds the service already collecting.
                service.DefaultInstance().SetCollectionEnabled(true);
                enabled->store(true);
                return;
            }
            const std::string line = std::string("Could not resolve all analytics dependencies: ") +
                                     engine::DependencyStatusName(status);
            // The text is captured by value because this callback's locals are gone by the time
            // the posted job runs.
            w->Post([line] { engine::Log::Error(line); });
        });
}

void AnalyticsHandler::_SendEvents(const std::string& name) {
    if (!isAnalyticsEnabled()) return;
    engine::AnalyticsServiceOf(world()).DefaultInstance().LogEvent(name);
}
