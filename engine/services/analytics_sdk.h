#pragma once
// The analytics service: a dependency check that answers asynchronously, from the service's own
// thread, a default application instance, switching collection on, and logging an event by name.
// The one implementation is simulated; what it logs reaches the observers as analytics-service
// events (the headless runner traces them beside the engine's own analytics events).
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class World;

// What the dependency check found.
enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableMissing,
    UnavailableOther
};

const char* DependencyStatusName(DependencyStatus status);

// The service's handle for this application; what events are logged through.
class AnalyticsApp {
public:
    virtual ~AnalyticsApp() = default;
    virtual void SetCollectionEnabled(bool enabled) = 0;
    // Logged only while collection is on; an event without parameters.
    virtual void LogEvent(std::string_view name) = 0;
};

class AnalyticsService {
public:
    virtual ~AnalyticsService() = default;
    // Checks, and where it can repairs, what the service needs on the device; `done` runs on the
    // service's thread with the result. Safe to call once or more.
    virtual void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) = 0;
    // The application's instance: valid once the check has reported Available.
    virtual AnalyticsApp& DefaultInstance() = 0;
};

// The simulated service: the check answers `status` after `checkSeconds` of the world's real time.
struct SimulatedAnalyticsOptions {
    DependencyStatus status = DependencyStatus::Available;
    double checkSeconds = 0.25;
};

// The service of `world`: the simulated one, made on first use with its options.
AnalyticsService& AnalyticsServiceOf(World& world);
SimulatedAnalyticsOptions& SimulatedAnalyticsOptionsOf(World& world);

class SimulatedAnalyticsService : public AnalyticsService, private AnalyticsApp {
public:
    SimulatedAnalyticsService(World& world, SimulatedAnalyticsOptions options);
    ~SimulatedAnalyticsService() override;
    void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) override;
    AnalyticsApp& DefaultInstance() override { return *this; }
    bool CollectionEnabled() const;

private:
    void SetCollectionEnabled(bool enabled) override;
    void LogEvent(std::string_view name) override;
    struct Core;
    std::unique_ptr<Core> core_;
};

}  // namespace engine
