// SIGTERM, SIGINT and SIGHUP end a run at the end of its frame with nothing lost: the store
// saved (the command line's values among it), the trace complete up to its "stop" line, and the
// exit code 128 + the signal's number. Inside the process for the moments that matter, then
// through the runner as a shell would send them.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/sim/sim.h"
#include "app/sim/stop_signal.h"
#include "app/sim_fixture.h"
#include "engine/platform/settings_store.h"
#include "engine/scene/world.h"
#include "support/signal_process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadText;

std::vector<nlohmann::json> TraceLines(const fs::path& file) {
    return sim_test::Lines(ReadText(file));
}

engine::SettingsStore::Values Saved(const fs::path& file) {
    return engine::SettingsStore(file).All();
}

using StopSignalTest = sim_test::SimTest;

// Raises the signal at one moment of the run: when the first scene has loaded (before any
// frame), or after a given frame, having just written a store value of its own.
class RaisingClient : public sim::FrameClient {
public:
    RaisingClient(int signal, int afterFrame) : signal_(signal), afterFrame_(afterFrame) {}
    int frames = 0;

    bool Begin(engine::World&, std::string&) override {
        if (afterFrame_ == 0) std::raise(signal_);
        return true;
    }
    bool BeforeFrame(engine::World&) override { return true; }
    bool AfterFrame(engine::World& world) override {
        if (++frames == afterFrame_) {
            world.store().SetInt("LATE", frames);
            std::raise(signal_);
        }
        return true;
    }

private:
    int signal_, afterFrame_;
};

TEST_F(StopSignalTest, ASignalAtAnyMomentEndsTheRunWithTheStoreSavedAndTheTraceEnded) {
    struct Case {
        const char* when;
        int signal;
        int afterFrame;  // -1: before the run starts; 0: after the load, before the first frame
        int framesRun;
        engine::SettingsStore::Values saved;
    };
    // The timed save comes a second of frames after the first change: ten frames are too few
    // for it, so only the stop's own save can have written LATE.
    const Case cases[] = {
        {"before the world exists", SIGHUP, -1, 0, {{"COINS", 5}}},
        {"after the load, before the first frame", SIGINT, 0, 0, {{"COINS", 5}}},
        {"during the tenth frame", SIGTERM, 10, 10, {{"COINS", 5}, {"LATE", 10}}},
    };
    const sim::StopSignals signals;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        sim::ClearStopSignal();
        const fs::path store = dir / (std::to_string(c.signal) + ".txt");
        const fs::path trace = dir / (std::to_string(c.signal) + ".jsonl");
        sim::Options o;
        o.scene = "DemoMission";
        o.seconds = 1000;
        o.storeFile = store.string();
        o.traceFile = trace.string();
        o.sets = {{"COINS", 5}};
        RaisingClient client(c.signal, c.afterFrame);
        if (c.afterFrame < 0) std::raise(c.signal);
        std::ostringstream out, err;
        EXPECT_EQ(sim::Run(o, out, err, {}, &client), 128 + c.signal);
        EXPECT_EQ(client.frames, c.framesRun);
        EXPECT_EQ(Saved(store), c.saved);
        const auto lines = TraceLines(trace);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back()["kind"], "stop");
        EXPECT_EQ(lines.back()["signal"], sim::StopSignalName(c.signal));
        // Before the world there is no scene to load; after it the mission stands loaded.
        bool loaded = false;
        for (const auto& l : lines) loaded |= l["kind"] == "scene.load";
        EXPECT_EQ(loaded, c.afterFrame >= 0);
        EXPECT_NE(err.str().find(std::string("ironcover-sim: stopped by ") +
                                 sim::StopSignalName(c.signal) + " at "),
                  std::string::npos)
            << err.str();
    }
    sim::ClearStopSignal();
}

// The runner as a shell sees it: each signal, as soon as the runner catches it (the world may
// not exist yet) and once frames have run (the first timed save is on disk).
TEST_F(StopSignalTest, TheRunnerSavesEndsItsTraceAndExitsWithTheSignalsCode) {
    struct Case {
        int signal;
        bool framesRunning;
    };
    const Case cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false},
                          {SIGTERM, true},  {SIGINT, true},  {SIGHUP, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << sim::StopSignalName(c.signal)
                                        << (c.framesRunning ? " while frames run" : " at once"));
        const std::string tag = std::to_string(c.signal) + (c.framesRunning ? "-late" : "-early");
        const fs::path store = dir / (tag + ".txt"), trace = dir / (tag + ".jsonl");
        testing_support::ChildProcess runner(
            {IRONCOVER_SIM_BINARY, "--seconds", "1000000", "--set", "COINS=5", "--set", "ALPHA=-3",
             "--store", store.string(), "--trace", trace.string()},
            {}, dir / (tag + ".out"));
        ASSERT_TRUE(runner.Started());
        auto ready = [&] { return c.framesRunning ? fs::exists(store) : runner.Catches(c.signal); };
        ASSERT_TRUE(testing_support::WaitFor(
            ready, [&] { return runner.Running(); }, std::chrono::seconds(20)));
        runner.Signal(c.signal);
        EXPECT_EQ(runner.Wait(std::chrono::seconds(20)), 128 + c.signal)
            << ReadText(dir / (tag + ".out"));
        const auto saved = Saved(store);
        EXPECT_EQ(saved.at("COINS"), 5);
        EXPECT_EQ(saved.at("ALPHA"), -3);
        const auto lines = TraceLines(trace);  // every line whole
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back()["kind"], "stop");
    }
}

}  // namespace
