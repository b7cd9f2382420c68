#pragma once
// A small world for tests: in-memory store, fixed 1/60 s frames, captured log and analytics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/process_state.h"
#include "engine/scene/world.h"

namespace testing_support {

// Records what the world reports, in order.
class Capture : public engine::EngineObserver {
public:
    struct Line {
        engine::LogLevel level;
        std::string text;
    };
    std::vector<Line> log;
    std::vector<std::string> events;
    std::vector<std::string> scenesLoaded, scenesUnloaded;
    std::vector<std::pair<std::string, int>> storeWrites;
    std::vector<float> timeScales;

    void OnLog(engine::LogLevel l, std::string_view t) override {
        // A string_view owns no characters, so the text is copied to stay readable after the
        // caller's buffer is gone.
        log.push_back({l, std::string(t)});
    }
    void OnAnalyticsEvent(std::string_view e) override { events.emplace_back(e); }
    void OnSceneLoaded(std::string_view n) override { scenesLoaded.emplace_back(n); }
    void OnSceneUnloaded(std::string_view n) override { scenesUnloaded.emplace_back(n); }
    void OnStoreWrite(std::string_view k, int v) override {
        storeWrites.emplace_back(std::string(k), v);
    }
    void OnTimeScale(float s) override { timeScales.push_back(s); }

    bool HasLog(const std::string& text) const {
        for (const auto& l : log)
            if (l.text == text) return true;
        return false;
    }
    bool HasLogContaining(const std::string& part, engine::LogLevel level) const {
        for (const auto& l : log)
            if (l.level == level && l.text.find(part) != std::string::npos) return true;
        return false;
    }
    int CountEvent(const std::string& e) const {
        int n = 0;
        for (const auto& x : events) n += x == e;
        return n;
    }
};

inline engine::WorldConfig TestConfig() {
    engine::WorldConfig c;
    c.persistentStore = false;
    return c;
}

// A fixture's first base: sets the engine's process-wide state back before the fixture makes
// its world, so that no test starts from another's leftovers.
struct FreshProcess {
    FreshProcess() { engine::ResetProcessState(); }
};

class WorldTest : public ::testing::Test, private FreshProcess {
protected:
    WorldTest() : world(TestConfig()) { world.AddObserver(&capture); }
    // Members are destroyed in reverse order, capture before world, so the observer has to come
    // out here; otherwise the world would still point to a dead object during its own teardown.
    ~WorldTest() override { world.RemoveObserver(&capture); }

    static constexpr double kStep = 1.0 / 60.0;
    // Runs frames of kStep real seconds until `seconds` of real time have passed.
    void Run(double seconds) {
        // Adding 0.5 rounds to the nearest frame: 0.08 s is 4.8 frames and becomes 5, where plain
        // truncation would give 4.
        int frames = static_cast<int>(seconds / kStep + 0.5);
        for (int i = 0; i < frames; ++i) world.Frame(kStep);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Frame(kStep);
    }

    engine::World world;
    Capture capture;
};

}  // namespace testing_support
