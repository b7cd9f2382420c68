// The analytics handler: the service starts only with a network, its answer comes from its own
// thread, and events are logged only once it is ready.
#include <gtest/gtest.h>

#include "ads/analytics_handler.h"
#include "ads_fixture.h"
#include "engine/services/analytics_sdk.h"

namespace ads_test {
namespace {

TEST_F(AdsTest, TheAnalyticsServiceStartsOnlyWithANetworkAndADependencyCheckThatSucceeds) {
    using engine::DependencyStatus;
    struct Case {
        const char* name;
        bool online;
        DependencyStatus status;
        bool enabled;
    };
    const Case cases[] = {
        {"online, available", true, DependencyStatus::Available, true},
        {"offline", false, DependencyStatus::Available, false},
        {"online, missing", true, DependencyStatus::UnavailableMissing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaseWorld cw;
        engine::World& w = cw.w;
        Timeline& t = cw.t;
        if (!c.online) w.headless()->SetReachability(engine::NetworkReachability::NotReachable);
        engine::SimulatedAnalyticsOptionsOf(w).status = c.status;
        auto* handler = w.CreateObject("Analytics")->AddBehaviour<AnalyticsHandler>();
        w.Frame(kStep);  // the first frame starts the check
        handler->_SendEvents("During the check");
        for (int i = 0; i < 60; ++i) w.Frame(kStep);
        EXPECT_EQ(handler->isAnalyticsEnabled(), c.enabled);
        handler->_SendEvents("After the check");
        std::vector<std::string> events;
        for (const auto& a : t.analytics) {
            if (a.what == "check") {
                EXPECT_TRUE(a.onServiceThread);
            }
            if (a.what == "event") {
                EXPECT_FALSE(a.onServiceThread);
                events.push_back(a.text);
            }
        }
        EXPECT_EQ(events, c.enabled ? std::vector<std::string>{"After the check"}
                                    : std::vector<std::string>{});
        EXPECT_EQ(t.Count("Could not resolve all analytics dependencies: UnavailableMissing"),
                  c.status == DependencyStatus::UnavailableMissing ? 1 : 0);
        // One handler a run: a second one goes, the first stays published.
        engine::Ref<AnalyticsHandler> second =
            w.CreateObject("Analytics2")->AddBehaviour<AnalyticsHandler>();
        w.Frame(kStep);
        EXPECT_EQ(AnalyticsHandler::instance.get(), handler);
        EXPECT_FALSE(second);
    }
}

}  // namespace
}  // namespace ads_test
