// What one physics step costs with a crowd of flying trigger shots among standing soldiers, and
// how many heap allocations it makes once warm (ours through operator new, the physics library's
// through its own allocator hook).
#include <benchmark/benchmark.h>

#include <LinearMath/btAlignedAllocator.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/counting_new.h"
#include "engine/physics/physics.h"
#include "engine/scene/registry.h"
#include "engine/scene/world.h"

namespace {
std::size_t g_libraryAllocs = 0;

// Must be installed together with LibraryFree: blocks come from malloc, so they have to go back
// through free.
void* CountedLibraryAlloc(std::size_t n) {
    ++g_libraryAllocs;
    return std::malloc(n);
}
void LibraryFree(void* p) {
    std::free(p);
}
}  // namespace

namespace {

class PbHits : public engine::Behaviour {
    IC_BEHAVIOUR(PbHits)
public:
    // Shared by all shots, so it gives one total for the world; being static it outlives a run and
    // has to be zeroed before measuring.
    static inline std::size_t enters = 0;
    void OnTriggerEnter(engine::SceneObject&) override { ++enters; }
};
IC_REGISTER(PbHits, t) {
    (void)t;
}

engine::WorldConfig BenchConfig() {
    engine::WorldConfig c;
    c.persistentStore = false;
    return c;
}

// Args: trigger shots, capsule soldiers. Shots fly at 60 units per second through a field of
// soldiers 4 units apart and start over behind it; a shot that starts over jumps (Teleport).
void BM_PhysicsStep(benchmark::State& state) {
    btAlignedAllocSetCustom(CountedLibraryAlloc, LibraryFree);
    const int shots = static_cast<int>(state.range(0));
    const int soldiers = static_cast<int>(state.range(1));
    const float step = 0.02f, speed = 60, length = 60;
    {
        engine::World world(BenchConfig());
        for (int i = 0; i < soldiers; ++i) {
            engine::SceneObject* o = world.CreateObject("Soldier");
            // Rows of ten, 4 units apart: soldier 23 is in column 3, row 2, at x = -18 + 12 = -6
            // and z = 20 + 8 = 28.
            o->transform().SetPosition(
                {-18.0f + 4.0f * float(i % 10), 0, 20.0f + 4.0f * float(i / 10)});
            auto* c = o->AddBehaviour<engine::CapsuleCollider>();
            // The centre sits at half the height of 1.8, so the capsule stands on the object's
            // origin.
            c->center = {0, 0.9f, 0};
            c->radius = 0.3f;
            c->height = 1.8f;
            o->AddBehaviour<engine::Rigidbody>()->isKinematic = true;
        }
        std::vector<engine::SceneObject*> flying;
        uint32_t seed = 12345;
        // A linear congruential generator whose 32-bit product wraps by design. Dropping the low 8
        // bits leaves 24, which a float holds exactly, so the result is at least 0 and below 1.
        // The fixed seed gives each run the same layout.
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        for (int i = 0; i < shots; ++i) {
            engine::SceneObject* o = world.CreateObject("Shot");
            o->transform().SetPosition({-20 + 40 * next(), 0.2f + 1.6f * next(), length * next()});
            auto* c = o->AddBehaviour<engine::SphereCollider>();
            c->radius = 0.05f;
            c->isTrigger = true;
            o->AddBehaviour<PbHits>();
            flying.push_back(o);
        }
        engine::PhysicsWorld& physics = world.physics();
        auto fly = [&] {
            for (engine::SceneObject* o : flying) {
                glm::vec3 p = o->transform().LocalPosition();
                // 60 units per second times 0.02 s moves a shot 1.2 units per step.
                p.z += speed * step;
                if (p.z > length) {
                    // Subtracting the length keeps the overshoot: a shot at 59.5 moves to 60.7 and
                    // starts over at 0.7, so the spacing between shots is kept.
                    p.z -= length;
                    physics.Teleport(*o);
                }
                o->transform().SetLocalPosition(p);
            }
        };
        // 200 steps of 1.2 units are 240 units, four full passes of the field, so the shots have
        // started over several times before anything is counted.
        for (int i = 0; i < 200; ++i) {
            fly();
            physics.Step(step);
        }
        const sim::AllocationCounter counter = sim::CountingAllocations();
        // The counters are zeroed only after the warm-up, so set-up and first-time allocations
        // stay out of the per-step figures.
        g_libraryAllocs = 0;
        PbHits::enters = 0;
        counter.count->store(0);
        counter.counting->store(true);
        for (auto _ : state) {
            fly();
            physics.Step(step);
        }
        counter.counting->store(false);
        const double n = double(state.iterations());
        state.counters["allocs_per_step"] = double(counter.count->load()) / n;
        state.counters["library_allocs_per_step"] = double(g_libraryAllocs) / n;
        state.counters["enters_per_step"] = double(PbHits::enters) / n;
    }
    // Null puts the library's default allocator back. This waits until the world's scope has
    // closed, so its blocks are freed by the function that matches their malloc.
    btAlignedAllocSetCustom(nullptr, nullptr);
}
// The pairs with a zero measure shots alone and soldiers alone, to set against the mixed 300 and
// 50.
BENCHMARK(BM_PhysicsStep)
    ->Args({300, 50})
    ->Args({300, 0})
    ->Args({0, 50})
    ->Args({1000, 200})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
