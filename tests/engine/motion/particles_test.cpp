// Particle systems: emission over time, bursts, lifetimes on game time, play and stop through a
// hierarchy, motion, and scene data.
#include "engine/motion/particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"
#include "support/world_fixture.h"

namespace {

using engine::ParticleSystem;
using engine::SceneObject;

// System gives the count tests a shared arithmetic: 30 particles a second living half a second
// settle at 15 alive, and a one-second cycle without looping emits about 30 in all. Changing its
// defaults shifts the numbers expected below.
class ParticlesTest : public testing_support::WorldTest {
protected:
    // A system on a new object; scene data is set before the object wakes.
    ParticleSystem* System(const std::string& name, SceneObject* parent, bool playOnAwake) {
        SceneObject* o = world.CreateObject(name, parent);
        // A behaviour added to an active object wakes at once, and would act on playOnAwake before
        // the caller's value is stored. Adding it while the object is off puts the wake at
        // SetActive(true), after the fields are set.
        o->SetActive(false);
        auto* ps = o->AddBehaviour<ParticleSystem>();
        ps->playOnAwake = playOnAwake;
        ps->looping = false;
        ps->duration = 1;
        ps->emissionRate = 30;
        ps->startLifetime = 0.5f;
        o->SetActive(true);
        return ps;
    }
};

TEST_F(ParticlesTest, EmissionOverTimeEndsAndTheCountFallsToZeroOnGameTime) {
    struct Case {
        float timeScale;
    };
    // Both cases expect the same counts at the same game times. At half scale the loop in runTo
    // simply needs twice as many frames to get there.
    for (Case c : {Case{1}, Case{0.5f}}) {
        SCOPED_TRACE(c.timeScale);
        world.SetTimeScale(c.timeScale);
        ParticleSystem* ps = System("Sparks", nullptr, true);
        const double start = world.time().Now();
        // Times are counted from the system's creation, not from the previous call, so runTo(0.8)
        // after runTo(0.25) adds only 0.55 s. The 1e-9 keeps a rounding error in the sum of steps
        // from costing an extra frame.
        auto runTo = [&](double gameSeconds) {
            while (world.time().Now() - start < gameSeconds - 1e-9) world.Frame(kStep);
        };
        EXPECT_TRUE(ps->isPlaying());
        runTo(0.25);  // 30 per second
        EXPECT_NEAR(ps->particleCount(), 7.5, 1);
        runTo(0.8);  // the first ones have died: half a second's worth is alive
        EXPECT_NEAR(ps->particleCount(), 15, 1);
        runTo(1.2);  // emission ended at 1 s
        EXPECT_FALSE(ps->isEmitting());
        // A cycle that ends by itself still counts as playing while particles are alive; Stop, in
        // the next test, ends playing at once.
        EXPECT_TRUE(ps->isPlaying());
        // Alive at 1.2 s are those born after 0.7 s, and emission ended at 1 s: 0.3 s times 30 is
        // 9.
        EXPECT_NEAR(ps->particleCount(), 9, 1);
        // The last particles are born at about 1 s and die by 1.5 s; the extra sixtieth allows for
        // the step on which they are removed.
        runTo(1.5 + 1.0 / 60);
        EXPECT_EQ(ps->particleCount(), 0);
        EXPECT_FALSE(ps->isPlaying());
        EXPECT_FALSE(ps->IsAlive());
        world.Destroy(&ps->object());
        world.SetTimeScale(1);
        Frames(1);
    }
}

TEST_F(ParticlesTest, EmitAddsAtOnceUpToTheLimitAndALoopNeverEnds) {
    ParticleSystem* burst = System("Shards", nullptr, false);
    burst->maxParticles = 12;
    Frames(1);
    EXPECT_FALSE(burst->isPlaying());
    burst->Emit(static_cast<int>(std::lround(burst->emissionRate)) / 3);  // 10
    EXPECT_EQ(burst->particleCount(), 10);
    // Only two of these ten fit under the limit of 12, and the negative count adds and removes
    // nothing.
    burst->Emit(10);
    burst->Emit(-4);
    EXPECT_EQ(burst->particleCount(), 12);
    // Emit adds particles without starting a cycle, so the system is alive but not playing.
    EXPECT_FALSE(burst->isPlaying());
    EXPECT_TRUE(burst->IsAlive());
    Run(0.5 + 1.0 / 60);
    EXPECT_EQ(burst->particleCount(), 0);

    ParticleSystem* loop = System("Smoke", nullptr, true);
    // Set after waking but before any frame has run, so the one-second cycle has not ended yet.
    // Five seconds then span several cycles, and the count stays at the settled 15.
    loop->looping = true;
    Run(5);
    EXPECT_TRUE(loop->isEmitting());
    EXPECT_NEAR(loop->particleCount(), 15, 1);
    loop->Stop();  // what is in flight lives out its lifetime
    EXPECT_FALSE(loop->isPlaying());
    EXPECT_GT(loop->particleCount(), 10);
    Run(0.5 + 1.0 / 60);
    EXPECT_EQ(loop->particleCount(), 0);
}

TEST_F(ParticlesTest, PlayReachesTheActiveSystemsBelowAndDoesNotRestartAnEmittingOne) {
    SceneObject* vfx = world.CreateObject("MuzzleFlash");  // holds no system itself
    ParticleSystem* flash = System("Flash", vfx, false);
    ParticleSystem* smoke = System("Smoke", &flash->object(), false);
    ParticleSystem* off = System("Off", vfx, false);
    off->object().SetActive(false);
    // The walk starts at an object without a system, goes down through Flash to its child Smoke,
    // and passes over the inactive Off.
    ParticleSystem::PlayAll(*vfx);
    EXPECT_TRUE(flash->isPlaying());
    EXPECT_TRUE(smoke->isPlaying());
    EXPECT_FALSE(off->isPlaying());

    Run(0.5);
    flash->Play();  // still emitting: the cycle goes on, it does not start over
    // This is one frame past 1 s since PlayAll. Had the second Play restarted the cycle, Flash
    // would emit until 1.5 s and the next check would fail.
    Run(0.5 + 1.0 / 60);
    EXPECT_FALSE(flash->isEmitting());
    EXPECT_FALSE(smoke->isEmitting());

    flash->Play();  // ended: starts a new cycle
    EXPECT_TRUE(flash->isEmitting());
    EXPECT_TRUE(smoke->isEmitting());
    flash->Stop();
    EXPECT_FALSE(smoke->isPlaying());

    // Switching an effect off empties it; playOnAwake plays it again on every activation.
    flash->playOnAwake = true;
    Run(0.1);
    flash->object().SetActive(false);
    EXPECT_EQ(flash->particleCount(), 0);
    flash->object().SetActive(true);
    EXPECT_TRUE(flash->isEmitting());
}

TEST_F(ParticlesTest, ParticlesFlyAlongTheConeAndFall) {
    SceneObject* o = world.CreateObject("Jet");
    o->transform().SetPosition({1, 2, 3});
    o->transform().SetEulerAngles({0, 90, 0});  // forward is +X
    auto* ps = o->AddBehaviour<ParticleSystem>();
    ps->Stop();  // it played on waking: only the bursts below count
    ps->startSpeed = 4;
    // Far longer than the half second each case runs, so no particle dies and all 50 can be
    // checked.
    ps->startLifetime = 10;
    ps->startSize = 0.25f;
    ps->startColor = {1, 0.5f, 0, 1};
    struct Case {
        float angle, gravity;
    };
    for (Case c : {Case{0, 0}, Case{30, 0}, Case{0, 1}}) {
        SCOPED_TRACE(std::to_string(c.angle) + "/" + std::to_string(c.gravity));
        ps->Clear();
        ps->shapeAngle = c.angle;
        ps->gravityModifier = c.gravity;
        ps->Emit(50);
        Run(0.5);
        ASSERT_EQ(ps->particleCount(), 50);
        for (const engine::Particle& p : ps->Particles()) {
            const glm::vec3 moved = p.position - glm::vec3(1, 2, 3);
            const float along = moved.x;
            // Adds back the free fall, half of 9.81 times 0.5 squared or about 1.23 units, leaving
            // only the sideways drift caused by the cone.
            const float across = std::hypot(moved.y + 0.5f * 9.81f * c.gravity * 0.25f, moved.z);
            // Gravity adds 4.905 units/s downwards in half a second; with that taken out, the
            // start speed of 4 must remain whatever the direction.
            EXPECT_NEAR(glm::length(p.velocity - glm::vec3(0, -9.81f * c.gravity * 0.5f, 0)), 4,
                        1e-3);
            // Each particle travels 4 * 0.5 = 2 units. At 30 degrees it gets at least 1.73 along
            // the axis and at most 1 across it; at 0 degrees it stays on the axis. The 0.1 allows
            // for a fall summed frame by frame differing slightly from the formula.
            EXPECT_GE(along, 2 * std::cos(glm::radians(c.angle)) - 1e-3);
            EXPECT_LE(across, 2 * std::sin(glm::radians(c.angle)) + 0.1f * c.gravity + 1e-3);
            EXPECT_NEAR(p.age, 0.5, 1e-4);
            EXPECT_EQ(p.size, 0.25f);
            EXPECT_EQ(p.color, glm::vec4(1, 0.5f, 0, 1));
        }
    }
}

TEST_F(ParticlesTest, SceneDataSetsTheSystemAndHooksDriveIt) {
    world.LoadSceneFromText("Pane", R"({"objects": [
        {"name": "Glass", "behaviours": [{"type": "ParticleSystem", "playOnAwake": false,
            "emissionRate": 24.6, "startLifetime": 0.2, "maxParticles": 40, "looping": false}]}
    ]})");
    auto* ps = world.FindByPath("Glass")->Get<ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    EXPECT_FLOAT_EQ(ps->emissionRate, 24.6f);
    EXPECT_EQ(ps->maxParticles, 40);
    engine::EventHook hook;
    hook.AddAction(&ps->object(), "ParticleSystem.Emit", 25);
    // No frame runs between the hook and the check, and the system does not play on waking, so the
    // 25 come from the hook alone.
    hook.Invoke();
    EXPECT_EQ(ps->particleCount(), 25);
    // A count that would reserve gigabytes is held to the cap, said once, and the system works.
    capture.log.clear();
    world.LoadSceneFromText("Huge", R"({"objects": [
        {"name": "Spray", "behaviours": [{"type": "ParticleSystem", "playOnAwake": false,
            "maxParticles": 2147483647}]}
    ]})");
    auto* huge = world.FindByPath("Spray")->Get<ParticleSystem>();
    ASSERT_EQ(capture.log.size(), 1u);
    EXPECT_EQ(capture.log[0].text,
              "ParticleSystem on \"Spray\": maxParticles 2147483647 is more than 10000; held to "
              "10000");
    // The field itself is lowered to the cap, not just the number of particles.
    EXPECT_EQ(huge->maxParticles, ParticleSystem::kMaxParticles);
    huge->Emit(2147483647);
    EXPECT_EQ(huge->particleCount(), ParticleSystem::kMaxParticles);
    huge->maxParticles = 2147483647;  // raised after it woke: still held
    huge->Emit(10);
    EXPECT_EQ(huge->particleCount(), ParticleSystem::kMaxParticles);
    // Raising the limit again after waking is held silently; the one message is still the one from
    // loading.
    EXPECT_EQ(capture.log.size(), 1u);
    EXPECT_THROW(world.LoadSceneFromText("Bad", R"({"objects": [{"name": "X", "behaviours": [
        {"type": "ParticleSystem", "emissionRate": "many"}]}]})"),
                 engine::SceneDataError);
}

}  // namespace
