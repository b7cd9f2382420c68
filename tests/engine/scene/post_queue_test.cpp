// Work handed to the main thread from other threads: each action runs once, on the main thread,
// at the start of the frame after it was posted; the simulated services' threads run their jobs
// at the frame the world's clock names.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/scene/log.h"
#include "engine/scene/registry.h"
#include "engine/scene/world.h"
#include "engine/services/sdk_worker.h"
#include "support/world_fixture.h"

namespace {

using testing_support::WorldTest;

class PostQueueTest : public WorldTest {};

// Records the phase its Update ran in, so a posted action can tell it ran before the walks.
class PqProbe : public engine::Behaviour {
    IC_BEHAVIOUR(PqProbe)
public:
    int updates = 0;
    void Update() override { ++updates; }
};
IC_REGISTER(PqProbe, t) {
    t.State("updates", &PqProbe::updates);
}

TEST_F(PostQueueTest, ManyPostsFromSeveralThreadsRunOnceEachOnTheMainThreadNextFrame) {
    constexpr int kThreads = 6, kPerThread = 500;
    auto* probe = world.CreateObject("Probe")->AddBehaviour<PqProbe>();
    world.Frame(kStep);
    std::vector<int> runs(kThreads * kPerThread, 0);
    std::atomic<int> offMain{0};
    std::vector<uint64_t> frames(runs.size(), 0);
    std::vector<int> updatesSeen(runs.size(), -1);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    const std::size_t k = static_cast<std::size_t>(t * kPerThread + i);
                    world.Post([&, k] {
                        ++runs[k];
                        if (!world.OnMainThread()) ++offMain;
                        frames[k] = world.time().FrameCount();
                        updatesSeen[k] = probe->updates;
                        EXPECT_EQ(world.Phase(), engine::FramePhase::Posted);
                    });
                }
            });
        for (auto& th : threads) th.join();
    }
    EXPECT_EQ(world.PostedCount(), runs.size());
    for (int r : runs) ASSERT_EQ(r, 0) << "nothing runs before the next frame";
    const int updatesBefore = probe->updates;
    world.Frame(kStep);
    const uint64_t frame = world.time().FrameCount();
    world.Frame(kStep);
    EXPECT_EQ(offMain.load(), 0);
    for (std::size_t k = 0; k < runs.size(); ++k) {
        ASSERT_EQ(runs[k], 1) << k;
        ASSERT_EQ(frames[k], frame) << k;
        // The start of the frame: before that frame's Update walk.
        ASSERT_EQ(updatesSeen[k], updatesBefore) << k;
    }
    EXPECT_EQ(world.PostedCount(), 0u);
}

TEST_F(PostQueueTest, AnActionPostedWhileTheQueueDrainsWaitsForTheNextFrameAndAThrowStopsOnlyIt) {
    std::vector<uint64_t> ran;
    world.Post([&] {
        ran.push_back(world.time().FrameCount());
        world.Post([&] { ran.push_back(world.time().FrameCount()); });
        throw std::runtime_error("boom");
    });
    world.Post([&] { ran.push_back(world.time().FrameCount()); });
    world.Frame(kStep);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0], ran[1]);
    EXPECT_TRUE(capture.HasLogContaining("a posted action failed: boom", engine::LogLevel::Error));
    world.Frame(kStep);
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[2], ran[0] + 1);
}

TEST_F(PostQueueTest, PostsLeftWhenTheWorldEndsAreDroppedUnrun) {
    bool ran = false;
    {
        engine::World other(testing_support::TestConfig());
        other.Post([&] { ran = true; });
    }
    EXPECT_FALSE(ran);
}

TEST_F(PostQueueTest, AWorkerRunsItsJobsOnItsOwnThreadAtTheFrameTheClockNames) {
    engine::SdkWorker worker(world);
    std::thread::id jobThread;
    uint64_t jobFrame = 0, postedFrame = 0, afterFrame = 0;
    bool afterOnMain = false;
    // Due 0.25 s of real time from now, at 1/60 s frames: the 15th frame from here.
    const uint64_t start = world.time().FrameCount();
    worker.After(0.25, [&] {
        jobThread = std::this_thread::get_id();
        jobFrame = world.time().FrameCount();
        world.Post([&] { postedFrame = world.time().FrameCount(); });
        worker.ThenOnMain([&] {
            afterOnMain = world.OnMainThread();
            afterFrame = world.time().FrameCount();
        });
    });
    EXPECT_EQ(worker.Pending(), 1u);
    Frames(14);
    EXPECT_EQ(jobFrame, 0u);
    Frames(1);
    EXPECT_NE(jobThread, std::this_thread::get_id());
    EXPECT_NE(jobThread, std::thread::id());
    EXPECT_EQ(jobFrame, start + 15);
    EXPECT_TRUE(afterOnMain);
    EXPECT_EQ(afterFrame, jobFrame);
    EXPECT_EQ(postedFrame, 0u);
    Frames(1);
    EXPECT_EQ(postedFrame, jobFrame + 1);
    EXPECT_EQ(worker.Pending(), 0u);
}

// The page has no threads: its worker runs the same jobs inline, and what the game sees (which
// job at which frame, in which order, what reaches the main thread when) must not change.
TEST_F(PostQueueTest, InlineJobsRunAtTheFramesAndInTheOrderOfThreadedOnes) {
    auto play = [this](engine::SdkWorker::Mode mode) {
        std::vector<std::string> seen;
        engine::SdkWorker worker(world, mode);
        const uint64_t start = world.time().FrameCount();
        auto note = [&, start](const std::string& what) {
            seen.push_back(std::to_string(world.time().FrameCount() - start) + " " + what +
                           (worker.OnWorkerThread() ? " worker" : " main"));
        };
        // Two jobs due in one frame keep the order given; a later one given first runs later.
        worker.After(0.2, [&] { note("late"); });
        worker.After(0.1, [&] {
            note("first");
            worker.After(0, [&] { note("given by a job"); });
            worker.After(0.05, [&] { note("given by a job, later"); });
            world.Post([&] { note("posted"); });
            worker.ThenOnMain([&] { note("then on main"); });
        });
        worker.After(0.1, [&] { note("second"); });
        Frames(20);
        EXPECT_EQ(worker.Pending(), 0u);
        return seen;
    };
    const std::vector<std::string> inlined = play(engine::SdkWorker::Mode::Inline);
    const std::vector<std::string> expected = {
        "6 first worker",      "6 given by a job worker", "6 second worker",
        "6 then on main main", "7 posted main",           "9 given by a job, later worker",
        "12 late worker",
    };
    EXPECT_EQ(inlined, expected);
#if !defined(__EMSCRIPTEN__)
    EXPECT_EQ(play(engine::SdkWorker::Mode::Thread), inlined);
#endif
}

TEST_F(PostQueueTest, AWorkerStoppedWithJobsPendingDropsThem) {
    bool ran = false;
    {
        engine::SdkWorker worker(world);
        worker.After(0.1, [&] { ran = true; });
    }
    Frames(20);
    EXPECT_FALSE(ran);
}

// A service's job that throws is one error line naming it, logged on the main thread (a debug
// build stops at a line logged elsewhere); the worker runs the jobs after it, in that frame and
// later ones.
TEST_F(PostQueueTest, AThrowingJobIsOneErrorLineAndTheWorkerGoesOn) {
    engine::SdkWorker worker(world);
    std::vector<std::string> ran;
    worker.After(0.1, "ad load", [&] {
        ran.push_back("load");
        throw std::runtime_error("no fill table");
    });
    worker.After(0.1, "odd throw", [] { throw 7; });
    worker.After(0.1, [&] { ran.push_back("same frame"); });
    worker.After(0.5, [&] { ran.push_back("later"); });
    Run(0.2);
    EXPECT_EQ(ran, (std::vector<std::string>{"load", "same frame"}));
    int errors = 0;
    for (const auto& l : capture.log) errors += l.level == engine::LogLevel::Error;
    EXPECT_EQ(errors, 2);
    EXPECT_TRUE(capture.HasLog("the SDK worker's job \"ad load\" failed: no fill table"));
    EXPECT_TRUE(
        capture.HasLog("the SDK worker's job \"odd throw\" failed with an unknown exception"));
    Run(0.5);
    EXPECT_EQ(ran.back(), "later");
    EXPECT_EQ(worker.Pending(), 0u);
}

// Other threads give jobs while the main thread runs frames: they read the clock the main thread
// handed over at its last tick, never the moving one (the thread sanitizer tree holds that), so a
// job given between two frames is due by the same clock as one the main thread gives.
TEST_F(PostQueueTest, JobsGivenFromOtherThreadsCountFromTheLastTick) {
    engine::SdkWorker worker(world);
    Frames(3);
    uint64_t fromMain = 0, fromOther = 0;
    worker.After(0.25, [&] { fromMain = world.time().FrameCount(); });
    std::thread([&] { worker.After(0.25, [&] { fromOther = world.time().FrameCount(); }); }).join();
    Frames(16);
    EXPECT_NE(fromMain, 0u);
    EXPECT_EQ(fromOther, fromMain);

    constexpr int kThreads = 3, kPerThread = 200;
    std::atomic<int> ran{0};
    std::atomic<bool> giving{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) worker.After(0.05, [&] { ++ran; });
        });
    std::thread watcher([&] {
        for (auto& th : threads) th.join();
        giving = false;
    });
    while (giving) world.Frame(kStep);
    watcher.join();
    Frames(5);
    EXPECT_EQ(ran.load(), kThreads * kPerThread);
}

#ifndef NDEBUG
using PostQueueDeathTest = PostQueueTest;
TEST_F(PostQueueDeathTest, LoggingOrCreatingObjectsOffTheMainThreadStopsADebugBuild) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH_IF_SUPPORTED(
        {
            std::thread t([] { engine::Log::Info("from elsewhere"); });
            t.join();
        },
        "a line was logged off the main thread");
    EXPECT_DEATH_IF_SUPPORTED(
        {
            std::thread t([this] { world.CreateObject("Elsewhere"); });
            t.join();
        },
        "an object was created off the main thread");
}
#endif

}  // namespace
