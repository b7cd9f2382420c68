#pragma once
// The ad controller made from the shipped template in a small world, with a timeline of what the
// log and the simulated network said, each at the world's real time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/ads_controller.h"
#include "engine/scene/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/services/ad_network.h"
#include "engine/ui/ui.h"
#include "support/world_fixture.h"

namespace ads_test {

class Timeline : public engine::EngineObserver {
public:
    struct Line {
        double t;
        engine::LogLevel level;
        std::string text;
    };
    struct Ad {
        double t;
        std::string what, kind, unit;
        bool onNetworkThread;
    };
    engine::World* world = nullptr;
    std::vector<Line> log;
    std::vector<Ad> ads;

    void OnLog(engine::LogLevel l, std::string_view text) override {
        log.push_back({world->time().RealNow(), l, std::string(text)});
    }
    void OnAdEvent(std::string_view what, std::string_view kind, std::string_view unit,
                   bool onNetworkThread) override {
        ads.push_back({world->time().RealNow(), std::string(what), std::string(kind),
                       std::string(unit), onNetworkThread});
    }
    struct Service {
        std::string what, text;
        bool onServiceThread;
    };
    std::vector<Service> analytics;
    void OnAnalyticsService(std::string_view what, std::string_view text,
                            bool onServiceThread) override {
        analytics.push_back({std::string(what), std::string(text), onServiceThread});
    }
    int Count(const std::string& text) const {
        int n = 0;
        for (const auto& l : log) n += l.text == text;
        return n;
    }
    // The time of the first line `text` (at or after `from`); -1 when there is none.
    double TimeOf(const std::string& text, double from = 0) const {
        for (const auto& l : log)
            if (l.text == text && l.t >= from - 1e-9) return l.t;
        return -1;
    }
    // Where the first line `text` stands in the log; the log's length when it is not there.
    std::size_t IndexOf(const std::string& text) const {
        std::size_t i = 0;
        while (i < log.size() && log[i].text != text) ++i;
        return i;
    }
    std::vector<Ad> AdsWith(const std::string& what, const std::string& kind = "") const {
        std::vector<Ad> out;
        for (const auto& a : ads)
            if (a.what == what && (kind.empty() || a.kind == kind)) out.push_back(a);
        return out;
    }
};

// A world of its own with its timeline, for the cases of a table.
struct CaseWorld {
    engine::World w{testing_support::TestConfig()};
    Timeline t;
    CaseWorld() {
        t.world = &w;
        w.AddObserver(&t);
    }
    ~CaseWorld() { w.RemoveObserver(&t); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) w.Frame(1.0 / 60.0);
    }
};

class AdsTest : public testing_support::WorldTest {
protected:
    AdsTest() {
        timeline.world = &world;
        world.AddObserver(&timeline);
    }
    ~AdsTest() override { world.RemoveObserver(&timeline); }

    engine::HeadlessPlatform& Device() { return *world.headless(); }
    engine::SimulatedAdOptions& Options() { return engine::SimulatedAdOptionsOf(world); }
    engine::SimulatedAdNetwork& Net() { return *engine::SimulatedAdNetworkOf(world); }

    // The controller from the template, its first frame run.
    AdsController& Make() {
        AdsController& ads = AdsController::Get(world);
        Frames(1);
        return ads;
    }
    // The controller with every ad of the initial requests answered (3 s of real time).
    AdsController& Ready() {
        AdsController& ads = Make();
        Run(3);
        return ads;
    }
    // Runs frames until `done` or `seconds` of real time; the real time at the end.
    template <class F>
    double RunUntil(F done, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kStep) && !done(); ++i) world.Frame(kStep);
        return world.time().RealNow();
    }
    double Now() { return world.time().RealNow(); }

    Timeline timeline;
};

}  // namespace ads_test
