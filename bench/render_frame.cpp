// What drawing FightDemo mid-fight costs at 810x1800 windowless: the CPU time to build and submit
// a frame, the whole frame with the software rasteriser, draw calls and the renderer's own heap
// allocations per frame.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "app/counting_new.h"
#include "app/sim/bot.h"
#include "app/window/front_end.h"
#include "engine/gfx/gl_renderer.h"
#include "engine/gfx/headless_context.h"
#include "engine/scene/world.h"

namespace {

using Clock = std::chrono::steady_clock;

// CPU time of this thread, milliseconds: the wall time of a submit also holds waits for the
// rasteriser's threads (a shadow map must be finished before it is sampled).
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}
constexpr double kStep = 1.0 / 60;
// Game seconds into the fight: the first wave stands and fires, rounds and flashes in flight.
constexpr double kMidFight = 5.5;

struct Fight {
    std::unique_ptr<engine::World> world;
    sim::Bot bot;
    std::unique_ptr<engine::gfx::HeadlessContext> context;
    std::unique_ptr<engine::gfx::GlRenderer> renderer;

    bool Start(std::string& error) {
        engine::WorldConfig cfg;
        cfg.persistentStore = false;
        world = std::make_unique<engine::World>(cfg);
        front::EnsureResolutionScaler(*world);
        if (!world->LoadSceneNow("FightDemo")) {
            error = "FightDemo does not load";
            return false;
        }
        while (world->time().Now() < kMidFight) Step();
        const int w = world->platform().ScreenWidth(), h = world->platform().ScreenHeight();
        context = engine::gfx::HeadlessContext::Create(w, h, &error);
        if (!context) return false;
        renderer = engine::gfx::GlRenderer::Create(world->config().assetsDir, &error);
        return renderer != nullptr;
    }
    void Step() {
        bot.Step(*world);
        world->Frame(kStep);
    }
    engine::RenderTarget Target() const {
        return {context->Framebuffer(), context->Width(), context->Height()};
    }
};

void BM_RenderFightFrame(benchmark::State& state) {
    Fight f;
    std::string error;
    if (!f.Start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const sim::AllocationCounter counter = sim::CountingAllocations();
    // Warm the driver's caches and the renderer's buffers.
    for (int i = 0; i < 10; ++i) {
        f.renderer->RenderFrame(*f.world, f.Target());
        glFinish();
    }
    double submit = 0, finish = 0, cpu = 0;
    uint64_t allocations = 0, frames = 0, allocFrames = 0;
    int maxDraws = 0, instances = 0, particles = 0, trails = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.Step();
        state.ResumeTiming();
        const uint64_t before = counter.count->load();
        counter.counting->store(true);
        const double c0 = ThreadCpuMs();
        const Clock::time_point t0 = Clock::now();
        f.renderer->RenderFrame(*f.world, f.Target());
        const Clock::time_point t1 = Clock::now();
        cpu += ThreadCpuMs() - c0;
        counter.counting->store(false);
        const uint64_t made = counter.count->load() - before;
        allocations += made;
        allocFrames += made > 0;
        glFinish();
        const Clock::time_point t2 = Clock::now();
        submit += std::chrono::duration<double, std::milli>(t1 - t0).count();
        finish += std::chrono::duration<double, std::milli>(t2 - t1).count();
        ++frames;
        const engine::RenderStats s = f.renderer->Stats();
        maxDraws = std::max(maxDraws, s.drawCalls);
        instances = std::max(instances, s.instances);
        particles = std::max(particles, s.particles);
        trails = std::max(trails, s.trails);
    }
    const double n = static_cast<double>(frames);
    state.counters["submit_ms"] = submit / n;
    state.counters["submit_cpu_ms"] = cpu / n;
    state.counters["alloc_frames"] = static_cast<double>(allocFrames);
    state.counters["gpu_wait_ms"] = finish / n;
    state.counters["frame_ms"] = (submit + finish) / n;
    state.counters["draw_calls_max"] = maxDraws;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / n;
    state.counters["instances_max"] = instances;
    state.counters["particles_max"] = particles;
    state.counters["tracers_max"] = trails;
}
BENCHMARK(BM_RenderFightFrame)->Iterations(240)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
