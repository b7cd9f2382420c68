// Which world is current while worlds come and go, and what a failure inside a frame leaves.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/scene/log.h"
#include "engine/scene/process_state.h"
#include "engine/scene/registry.h"
#include "engine/scene/world.h"
#include "support/world_fixture.h"

namespace {

using engine::FramePhase;
using engine::LogLevel;
using engine::World;
using testing_support::Capture;
using testing_support::TestConfig;

// Counts its LateUpdates, so a test can see that the frame went on past a failure.
class WcLate : public engine::Behaviour {
    IC_BEHAVIOUR(WcLate)
public:
    int lateUpdates = 0;
    void LateUpdate() override { ++lateUpdates; }
};

IC_REGISTER(WcLate, t) {
    t.State("lateUpdates", &WcLate::lateUpdates);
}

// A world with its own log capture.
struct Watched {
    Capture capture;
    std::unique_ptr<World> world;
    Watched() : world(std::make_unique<World>(TestConfig())) { world->AddObserver(&capture); }
};

TEST(WorldCurrentTest, WorldsMayEndInAnyOrder) {
    ASSERT_EQ(World::CurrentOrNull(), nullptr);
    Watched a, b, c;
    EXPECT_EQ(World::CurrentOrNull(), c.world.get());

    // Out of order: the middle one first, then the newest; the log always reaches a live world.
    b.world.reset();
    EXPECT_EQ(World::CurrentOrNull(), c.world.get());
    c.world.reset();
    EXPECT_EQ(World::CurrentOrNull(), a.world.get());
    engine::Log::Info("still here");
    EXPECT_TRUE(a.capture.HasLog("still here"));

    // A frame of an older world makes it current only for that frame.
    auto* probe = a.world->CreateObject("O")->AddBehaviour<WcLate>();
    Watched d;
    a.world->Frame(0.01);
    EXPECT_EQ(probe->lateUpdates, 1);
    EXPECT_EQ(World::CurrentOrNull(), d.world.get());

    a.world.reset();
    EXPECT_EQ(World::CurrentOrNull(), d.world.get());
    d.world.reset();
    EXPECT_EQ(World::CurrentOrNull(), nullptr);
    EXPECT_THROW(World::Current(), std::logic_error);
}

// Throws from whichever place of the frame it is installed in.
class Thrower : public engine::PointerHandler,
                public engine::PhysicsSystem,
                public engine::EngineObserver {
public:
    void OnPointer(const engine::PointerEvent&) override {
        throw engine::MissingReference("the pointer's widget is gone");
    }
    void Step(float) override { throw std::runtime_error("the physics broke"); }
    void OnFrameEnd() override {
        if (throwAtFrameEnd) throw std::runtime_error("an observer broke");
    }
    bool throwAtFrameEnd = false;
};

TEST(WorldCurrentTest, FailuresOfThePointerHandlerPhysicsAndFrameCallbacksAreErrorLines) {
    struct Case {
        const char* name;
        const char* line;
    };
    const Case cases[] = {
        {"pointer handler", "the pointer handler failed: the pointer's widget is gone"},
        {"physics step", "the physics step failed: the physics broke"},
        {"frame callback", "a frame callback failed: the callback broke"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watched w;
        Thrower thrower;
        const std::string name = c.name;
        if (name == "pointer handler") {
            w.world->SetPointerHandler(&thrower);
            w.world->QueuePointer({engine::PointerEvent::Kind::Press, {5, 5}, 0});
        } else if (name == "physics step") {
            w.world->SetPhysics(&thrower);
        } else {
            w.world->AddFrameCallback(
                [](float) { throw std::runtime_error("the callback broke"); });
        }
        auto* probe = w.world->CreateObject("O")->AddBehaviour<WcLate>();
        w.world->Frame(0.05);              // at least one physics step
        EXPECT_EQ(probe->lateUpdates, 1);  // the rest of the frame ran
        EXPECT_TRUE(w.capture.HasLog(c.line));
        EXPECT_EQ(w.world->Phase(), FramePhase::Idle);
        w.world->SetPointerHandler(nullptr);
        w.world->SetPhysics(nullptr);
    }
}

TEST(WorldCurrentTest, AThrowOutOfAFrameLeavesTheCurrentWorldAndThePhaseAsTheyWere) {
    Watched older, newer;
    Thrower thrower;
    thrower.throwAtFrameEnd = true;
    older.world->AddObserver(&thrower);
    EXPECT_THROW(older.world->Frame(0.01), std::runtime_error);
    EXPECT_EQ(World::CurrentOrNull(), newer.world.get());
    EXPECT_EQ(older.world->Phase(), FramePhase::Idle);
    older.world->RemoveObserver(&thrower);
    older.world->Frame(0.01);
    EXPECT_EQ(World::CurrentOrNull(), newer.world.get());
}

}  // namespace

namespace {

// What code run with no world leaves behind is set back by the one reset the fixtures call.
TEST(ProcessStateTest, TheResetForgetsTheOnceLinesAndTheAudioDeviceOfNoWorld) {
    ASSERT_EQ(World::CurrentOrNull(), nullptr);
    engine::ResetProcessState();
    engine::NullAudioDevice installed;
    engine::Audio::SetDevice(&installed);
    ASSERT_EQ(&engine::Audio::Device(), &installed);
    const auto onceLines = [] {
        testing::internal::CaptureStderr();
        engine::Log::Once(LogLevel::Warning, "ps-key", "said once");
        engine::Log::Once(LogLevel::Warning, "ps-key", "said once");
        const std::string out = testing::internal::GetCapturedStderr();
        int n = 0;
        for (std::size_t at = out.find("said once"); at != std::string::npos;
             at = out.find("said once", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(onceLines(), 1);
    EXPECT_EQ(onceLines(), 0);

    engine::ResetProcessState();
    EXPECT_EQ(&engine::Audio::Device(), &engine::Audio::NullDevice());
    EXPECT_EQ(onceLines(), 1);
}

}  // namespace
