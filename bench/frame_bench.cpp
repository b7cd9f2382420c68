// What one frame of the engine costs with many behaviours and waiting sequences.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/platform/settings_store.h"
#include "engine/scene/registry.h"
#include "engine/scene/world.h"

namespace {

// The lightest load in these runs: one field changed per Update, so the figures mostly show what
// the engine spends on calling behaviours.
class Spinner : public engine::Behaviour {
    IC_BEHAVIOUR(Spinner)
public:
    float angle = 0;
    void Update() override { angle += 90 * world().time().DeltaTime(); }
};

// Holds one waiting sequence per instance, so the engine has to keep and resume as many sequences
// as there are Waiters.
class Waiter : public engine::Behaviour {
    IC_BEHAVIOUR(Waiter)
public:
    int laps = 0;
    void Start() override { StartSequence(Loop()); }

private:
    engine::Task Loop() {
        // There is no exit: Start launches the sequence once and it keeps itself going from then
        // on.
        for (;;) {
            co_await engine::NextFrame{};
            // At 1/60 s a frame, 0.05 s is about three frames, so with the NextFrame before it a
            // lap takes roughly four.
            co_await engine::WaitSeconds(0.05);
            ++laps;
        }
    }
};

IC_REGISTER(Spinner, t) {
    t.Field("angle", &Spinner::angle);
}
IC_REGISTER(Waiter, t) {
    (void)t;
}

engine::WorldConfig BenchConfig() {
    engine::WorldConfig c;
    c.persistentStore = false;
    return c;
}

void BM_Frame(benchmark::State& state) {
    engine::World world(BenchConfig());
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        engine::SceneObject* o = world.CreateObject("o" + std::to_string(i));
        o->AddBehaviour<Spinner>();
        o->AddBehaviour<Waiter>();
    }
    for (auto _ : state) world.Frame(1.0 / 60.0);
    // Counts objects, not behaviours: with an argument of 100 each frame adds 100 items, though
    // 200 behaviours are alive.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Frame)->Arg(100)->Arg(1000);

// 100 busy objects next to a pool of switched-off ones: what the waiting pool adds to a frame.
void BM_FrameWithIdlePool(benchmark::State& state) {
    engine::World world(BenchConfig());
    for (int i = 0; i < 100; ++i)
        world.CreateObject("o" + std::to_string(i))->AddBehaviour<Spinner>();
    // The run with 0 is the baseline; what the run with 3000 takes beyond it is the cost of the
    // idle pool.
    const int pooled = static_cast<int>(state.range(0));
    for (int i = 0; i < pooled; ++i) {
        engine::SceneObject* o = world.CreateObject("p" + std::to_string(i));
        o->AddBehaviour<Spinner>();
        o->SetActive(false);
    }
    for (auto _ : state) world.Frame(1.0 / 60.0);
    state.counters["pooled"] = pooled;
}
BENCHMARK(BM_FrameWithIdlePool)->Arg(0)->Arg(3000);

// A frame in which the store's flush interval ends, on a real file: what saving costs the frame.
void BM_SaveFrame(benchmark::State& state) {
    // mkdtemp overwrites the six X characters in place, so the path must be a writable string;
    // afterwards `dir` holds the real folder name.
    std::string dir = (std::filesystem::temp_directory_path() / "ironcover_bench_XXXXXX").string();
    if (!::mkdtemp(dir.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    {
        // The world lives in this inner scope so that it is destroyed before the folder holding
        // its settings file is removed.
        engine::WorldConfig c;
        c.storeFile = std::filesystem::path(dir) / "settings.txt";
        engine::World world(c);
        world.store().SetFlushInterval(1.0 / 120.0);  // every frame is a save frame
        for (int i = 0; i < 64; ++i) world.store().SetInt("KEY" + std::to_string(i), i);
        int value = 0;
        for (auto _ : state) {
            // The value rises each frame, so each save has a real change to write.
            world.store().SetInt("COINS", ++value);
            world.Frame(1.0 / 60.0);
        }
    }
    // The error_code overload reports a failed clean-up here instead of throwing, and the result
    // is ignored.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_SaveFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
