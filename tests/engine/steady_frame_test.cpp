// Once warmed up, a frame of play allocates nothing: a finger dragging over a widget, shots
// that run a timed sequence, invoke scene-wired hooks, switch pooled objects on and off, play
// particles and flash a material, the main camera projecting targets, and the IK solvers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/motion/ik.h"
#include "engine/motion/particles.h"
#include "engine/scene/view.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "support/allocation_counter.h"
#include "support/world_fixture.h"

namespace {

using engine::SceneObject;

// Counts the drags delivered to the pad. The test queues one drag a frame, so this count shows
// whether a held pointer reaches its widget in each measured frame.
class SfDragPad : public engine::Behaviour, public engine::PointerReceiver {
    IC_BEHAVIOUR(SfDragPad)
public:
    int drags = 0;
    void OnDrag(const engine::PointerEventData&) override { ++drags; }
};

// Moves forward while active: the pooled objects, which must cost nothing while they wait.
class SfMover : public engine::Behaviour {
    IC_BEHAVIOUR(SfMover)
public:
    void Update() override { transform().Translate(transform().Forward() * 0.1f); }
};

class SfShooter : public engine::Behaviour {
    IC_BEHAVIOUR(SfShooter)
public:
    engine::EventHook onShot, onShotEnd;
    std::vector<engine::Ref<SceneObject>> pool;
    engine::Ref<engine::MeshRenderer> body;
    engine::Ref<engine::ParticleSystem> shards;
    std::vector<engine::Ref<SceneObject>> enemies;
    engine::Ref<SceneObject> aimTarget;

    int shots = 0, listened = 0, maxParticles = 0, flashes = 0;
    float projected = 0;

    // The listener added in code sits on the same hook that the scene wires to Marker and Flash,
    // so one Invoke runs both kinds. It is added once, during warm-up, so its storage is not part
    // of the measured frames.
    void Start() override {
        onShot.AddListener([this] { ++listened; });
    }
    void Update() override {
        // The frame number sets the pace: a shot starts on each multiple of 5, so 600 consecutive
        // frames hold exactly 120 shots whichever frame they begin on.
        const uint64_t frame = world().time().FrameCount();
        if (frame % 5 == 0) StartSequence(Shot());
        // The aim assist's read of every enemy through the main camera.
        if (engine::Camera* cam = engine::Camera::Main())
            for (const auto& e : enemies)
                projected += cam->WorldToViewportPoint(e->transform().Position()).x;
        // The target swings between x = -3 and x = 3, so the aim has a new direction to solve from
        // frame to frame instead of settling on one pose.
        aimTarget->transform().SetPosition({std::sin(frame * 0.05f) * 3, 1.5f, 6});
        maxParticles = std::max(maxParticles, shards->particleCount());
    }

private:
    // One shot as a coroutine: everything up to the first co_await runs together, then the flash
    // ends after 0.05 seconds, and the projectile goes back a frame later. The modulo needs a pool
    // that is not empty. With 40 projectiles and a shot every 5 frames, a projectile comes round
    // again after 200 frames.
    engine::Task Shot() {
        SceneObject* projectile = pool[static_cast<std::size_t>(shots) % pool.size()].get();
        // Counted after the slot is picked, so the first shot takes slot 0, and before the first
        // co_await, so shots and listened agree once a frame is over.
        ++shots;
        onShot.Invoke();
        projectile->SetActive(true);
        shards->Emit(3);
        body->material.EnableKeyword("_EMISSION");
        ++flashes;
        co_await engine::WaitSeconds(0.05);
        body->material.DisableKeyword("_EMISSION");
        co_await engine::NextFrame{};
        projectile->SetActive(false);
        onShotEnd.Invoke();
    }
};

IC_REGISTER(SfDragPad, t) {
    (void)t;
}
IC_REGISTER(SfMover, t) {
    (void)t;
}
IC_REGISTER(SfShooter, t) {
    // These names are the keys that the scene text gives under SfShooter; renaming one here means
    // renaming it in SceneText too.
    t.Field("onShot", &SfShooter::onShot)
        .Field("onShotEnd", &SfShooter::onShotEnd)
        .Field("pool", &SfShooter::pool)
        .Field("body", &SfShooter::body)
        .Field("shards", &SfShooter::shards)
        .Field("enemies", &SfShooter::enemies)
        .Field("aimTarget", &SfShooter::aimTarget);
}

// The scene: pooled projectiles (with a child each), a shooter, a marker and a muzzle flash
// switched by its hooks, enemies to project, a rig with both IK solvers, a camera and a pad.
std::string SceneText() {
    // Two strings grow in step: pool lists the paths the shooter refers to, objects holds the
    // matching definitions placed under Pool. For i = 1 they gain ", "Pool/P1"" and the object
    // named P1, with the comma left out only at i = 0.
    std::string pool = "[", objects;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "P" + std::to_string(i);
        pool += (i ? ", \"Pool/" : "\"Pool/") + name + "\"";
        objects += std::string(i ? "," : "") + R"({"name": ")" + name +
                   R"(", "active": false, "behaviours": [{"type": "SfMover"}],
                      "children": [{"name": "Trail", "behaviours": [{"type": "SfMover"}]}]})";
    }
    pool += "]";
    // The grip hangs under the gun that the aim controller turns, so the right hand's target moves
    // with the aim and the two solvers have linked work. Flash emits at 400 a second for 0.05
    // seconds, about 20 particles a burst, well under its cap of 64.
    return R"({"objects": [
        {"name": "Pool", "children": [)" +
           objects + R"(]},
        {"name": "Cam", "tag": "MainCamera", "position": [0, 2, -5], "behaviours": [{"type": "Camera"}]},
        {"name": "Marker", "active": false},
        {"name": "Flash", "behaviours": [{"type": "ParticleSystem", "playOnAwake": false,
            "looping": false, "duration": 0.05, "emissionRate": 400, "startLifetime": 0.1, "maxParticles": 64}]},
        {"name": "Shards", "behaviours": [{"type": "ParticleSystem", "playOnAwake": false,
            "startLifetime": 0.3, "maxParticles": 64}]},
        {"name": "E1", "position": [-2, 0, 10]}, {"name": "E2", "position": [3, 0, 12]},
        {"name": "E3", "position": [0, 1, 8]},
        {"name": "AimAt"},
        {"name": "Soldier", "behaviours": [
            {"type": "FullBodySolver",
             "rightArm": {"upperArm": "Soldier/Arm", "forearm": "Soldier/Arm/Fore", "hand": "Soldier/Arm/Fore/Hand"},
             "rightHandEffector": {"target": "Soldier/Spine/Gun/Grip", "positionWeight": 1, "rotationWeight": 1}},
            {"type": "AimController", "aimTransform": "Soldier/Spine/Gun", "target": "AimAt",
             "bones": ["Soldier/Spine"]},
            {"type": "MeshRenderer", "material": {"emissionColor": [1, 1, 1, 1]}},
            {"type": "SfShooter", "pool": )" +
           pool + R"(, "body": "Soldier", "shards": "Shards", "enemies": ["E1", "E2", "E3"],
             "aimTarget": "AimAt",
             "onShot": [{"target": "Marker", "op": "SceneObject.SetActive", "arg": true},
                        {"target": "Flash", "op": "ParticleSystem.Play"}],
             "onShotEnd": [{"target": "Marker", "op": "SceneObject.SetActive", "arg": false}]}],
         "children": [
            {"name": "Spine", "position": [0, 1, 0], "children": [
                {"name": "Gun", "position": [0.3, 0.4, 0.5], "children": [{"name": "Grip", "position": [0, -0.1, -0.1]}]}]},
            {"name": "Arm", "position": [0.3, 1.4, 0], "children": [
                {"name": "Fore", "position": [0, -0.3, 0.1], "rotation": [10, 0, 0], "children": [
                    {"name": "Hand", "position": [0, -0.3, 0.1]}]}]}]},
        {"name": "Canvas", "behaviours": [{"type": "Canvas", "matchWidthOrHeight": 0}, {"type": "RectTransform"}],
         "children": [{"name": "Pad", "behaviours": [{"type": "RectTransform", "anchorMin": [0, 0],
             "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Image"}, {"type": "SfDragPad"}]}]}
    ]})";
}

class SteadyFrameTest : public testing_support::WorldTest {};

TEST_F(SteadyFrameTest, APlayingFrameAllocatesNothingOnceWarm) {
    world.LoadSceneFromText("Fight", SceneText(), engine::LoadSceneMode::Single);
    auto* shooter = world.FindByPath("Soldier")->Get<SfShooter>();
    auto* pad = world.FindByPath("Canvas/Pad")->Get<SfDragPad>();
    auto* flash = world.FindByPath("Flash")->Get<engine::ParticleSystem>();
    ASSERT_NE(shooter, nullptr);
    ASSERT_NE(pad, nullptr);
    // Pressed once and never released: the pad is stretched over the whole canvas, so it takes
    // this press and the drags that follow belong to it.
    world.QueuePointer({engine::PointerEvent::Kind::Press, {540, 1200}, 0});
    int frame = 0;
    int flashSeen = 0;
    // The frame counter lives outside the lambda, so the finger's path carries on from warm-up
    // into the measured run without a jump; x stays between 240 and 840.
    auto play = [&](int frames) {
        for (int i = 0; i < frames; ++i, ++frame) {
            const float x = 540 + 300 * std::sin(frame * 0.1f);
            world.QueuePointer({engine::PointerEvent::Kind::Drag, {x, 1200}, 0});
            world.Frame(kStep);
            flashSeen += flash->particleCount() > 0;
        }
    };
    play(120);  // warm-up: every buffer that grows once has grown

    // The task statistics are read outside the counter's block on both sides, so that reading them
    // cannot add to the count.
    const engine::TaskFrameStats before = engine::GetTaskFrameStats();
    const int shotsBefore = shooter->shots, dragsBefore = pad->drags;
    long allocations = 0;
    {
        // The counter covers only the 600 frames. Its result is copied out before the block ends,
        // which keeps the expectations below out of the measurement.
        testing_support::AllocationCounter count;
        play(600);
        allocations = count.Count();
    }
    const engine::TaskFrameStats after = engine::GetTaskFrameStats();
    // Under AddressSanitizer coroutine frames come from the allocator on purpose; nothing else
    // may allocate.
    EXPECT_EQ(allocations, static_cast<long>(after.systemAllocations - before.systemAllocations));
    // With pooled coroutine frames the comparison above is not enough, since it would also accept
    // a pool that keeps asking the system for memory; here the count must be zero.
    if (engine::TaskFramesArePooled()) {
        EXPECT_EQ(allocations, 0);
    }

    // The frames did the work.
    EXPECT_EQ(pad->drags - dragsBefore, 600);
    EXPECT_EQ(shooter->shots - shotsBefore, 120);
    EXPECT_EQ(shooter->listened, shooter->shots);
    EXPECT_GT(shooter->maxParticles, 0);
    // Counted over all 720 frames, warm-up included.
    EXPECT_GT(flashSeen, 100);
    EXPECT_NE(shooter->projected, 0);
    const SceneObject* gun = world.FindByPath("Soldier/Spine/Gun");
    const glm::vec3 toTarget =
        world.FindByPath("AimAt")->transform().Position() - gun->transform().Position();
    // Both vectors have unit length, so their dot product is the cosine of the angle between them;
    // 0.999 allows about 2.6 degrees of error.
    EXPECT_GT(glm::dot(glm::normalize(toTarget), gun->transform().Forward()), 0.999f);
    EXPECT_EQ(capture.log.size(), 0u);
}

}  // namespace
