// Timed sequences: waits on each clock, awaiting child tasks, ending, errors and allocation.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/scene/registry.h"
#include "engine/scene/world.h"
#include "support/allocation_counter.h"
#include "support/world_fixture.h"

namespace {

using engine::EndOfFrame;
using engine::LogLevel;
using engine::NextFrame;
using engine::Ref;
using engine::SceneObject;
using engine::Task;
using engine::WaitRealSeconds;
using engine::WaitSeconds;
using engine::WaitUntil;

// Sets a flag when the coroutine frame that holds it is destroyed.
struct FrameGuard {
    // Points at a flag the guard doesn't own, so the flag must outlive the coroutine frame.
    bool* destroyed;
    ~FrameGuard() { *destroyed = true; }
};

// The tests' sequences are member coroutines here, so each can write to the shared trace and
// counters through `this`. A test starts one with StartSequence, drives frames, then reads these
// fields from outside. Once the owning object is destroyed the fields are gone too, so tests of
// destruction look at locals or a Ref instead.
class TkRunner : public engine::Behaviour {
    IC_BEHAVIOUR(TkRunner)
public:
    std::vector<std::string> trace;
    // Runs inside Update, which lets a test start sequences in the middle of a frame rather than
    // between frames. Actions that should run once set it to nullptr themselves.
    std::function<void(TkRunner&)> onUpdate;
    // Zero means that no timed wait has come back yet. That works because a wait begun before the
    // first frame resumes in frame 1 at the earliest.
    uint64_t resumedFrame = 0;
    double resumedAt = -1;
    bool flag = false;
    int predicateCalls = 0;
    // Shared by Guarded, Busy, Short and the condition in Busy, so a test that runs several of
    // them on one runner sees their sum.
    int loops = 0;
    // Default target of the frame guards. It lives in the behaviour and can be read only while the
    // behaviour exists.
    bool frameDestroyed = false;
    // Stays unassigned. Following this empty reference is how Failing and ThrowingWait produce
    // their errors.
    Ref<SceneObject> nothing;

    void Update() override {
        trace.push_back("Update");
        // A copy: the action may replace itself.
        if (auto f = onUpdate) f(*this);
    }
    void LateUpdate() override { trace.push_back("LateUpdate"); }

    // Stamps the frame number and game time of the latest resumption; a later call overwrites the
    // earlier stamp, while the trace keeps both lines.
    void Mark(const std::string& what) {
        trace.push_back(what);
        resumedFrame = world().time().FrameCount();
        resumedAt = world().time().Now();
    }
    uint64_t Frame() const { return world().time().FrameCount(); }

    Task Game(double s) {
        co_await WaitSeconds(s);
        Mark("game");
    }
    Task Real(double s) {
        co_await WaitRealSeconds(s);
        Mark("real");
    }
    Task Frames(int n) {
        for (int i = 0; i < n; ++i) {
            co_await NextFrame{};
            trace.push_back("frame " + std::to_string(Frame()));
        }
    }
    Task End() {
        co_await EndOfFrame{};
        Mark("eof");
    }
    Task Until() {
        // The condition reads `flag` through `this` on each test, so a change made between frames
        // is seen at the next one. Counting the calls shows when testing starts and stops.
        co_await WaitUntil([this] {
            ++predicateCalls;
            return flag;
        });
        Mark("until");
    }
    // The loop has no exit, so the guard's destructor can run only when something outside destroys
    // the suspended frame. Pass a flag of your own when the runner may die first.
    Task Guarded(bool* destroyedFlag = nullptr) {
        FrameGuard g{destroyedFlag ? destroyedFlag : &frameDestroyed};
        for (;;) {
            co_await NextFrame{};
            ++loops;
        }
    }
    // Children: one that finishes at once, one that waits two frames, one that fails.
    Task Instant() { co_return; }
    // Taking the name by value puts it in the coroutine frame, where it lasts across both waits; a
    // reference would depend on the caller's string living that long.
    Task TwoFrames(std::string name) {
        co_await NextFrame{};
        co_await NextFrame{};
        trace.push_back(name + " done " + std::to_string(Frame()));
    }
    Task Failing() {
        co_await NextFrame{};
        // Recorded just before the failure, so a test can tell that the child got this far and
        // didn't end for another reason.
        trace.push_back("failing follows the reference");
        nothing->SetActive(false);
        trace.push_back("never");
    }
    Task Nested() {
        trace.push_back("outer begins");
        co_await Middle();
        trace.push_back("outer ends " + std::to_string(Frame()));
    }
    Task Middle() {
        co_await Instant();
        co_await TwoFrames("inner");
        trace.push_back("middle ends " + std::to_string(Frame()));
    }
    Task ParentOfFailing() {
        co_await Failing();
        trace.push_back("parent goes on");
    }
    // Instant has no wait, so all n children finish inside the StartSequence call and no frame is
    // needed.
    Task ManyChildren(int n) {
        for (int i = 0; i < n; ++i) co_await Instant();
        Mark("many done");
    }
    // Each child is owned by a local Task that frees the finished frame when it is replaced.
    Task ReplacingChildren(int n) {
        Task child;
        for (int i = 0; i < n; ++i) {
            // Even steps get a child that waits one frame, odd steps one that finishes at once.
            // Assigning also drops the previous child, whose finished frame is freed here, in the
            // middle of the parent's run.
            child = i % 2 ? Instant() : Short();
            // std::move is only a cast. `child` is read on the next line, so awaiting must leave
            // it holding the finished frame.
            co_await std::move(child);
            finished += child.Done();
        }
        Mark("replacing done");
    }
    int finished = 0;
    Task StopsItself() {
        co_await NextFrame{};
        // The coroutine calling this is itself among the sequences being ended. It still runs on
        // to its next co_await, so its frame can't be freed during this call.
        StopAllSequences();
        trace.push_back("after stop");
        co_await NextFrame{};
        trace.push_back("never");
    }
    Task DeactivatesItself() {
        co_await NextFrame{};
        // Deactivation ends this sequence from within: the line after it runs, the one after the
        // next wait doesn't.
        object().SetActive(false);
        trace.push_back("after deactivation");
        co_await NextFrame{};
        trace.push_back("never");
    }
    Task DestroysItself() {
        // The guard writes into the behaviour, so this frame has to be destroyed while the
        // behaviour's memory still exists.
        FrameGuard g{&frameDestroyed};
        co_await NextFrame{};
        world().Destroy(&object());
        trace.push_back("after destroy");
        co_await NextFrame{};
        trace.push_back("never");
    }
    Task Starter() {
        trace.push_back("starter begins");
        // The new sequence runs to its first wait inside this call, so "started begins" is
        // recorded before "starter goes on".
        StartSequence(Started());
        trace.push_back("starter goes on");
        co_await NextFrame{};
        trace.push_back("starter next " + std::to_string(Frame()));
    }
    Task Started() {
        trace.push_back("started begins");
        co_await NextFrame{};
        trace.push_back("started next " + std::to_string(Frame()));
    }
    // Chains the different kinds of wait and an awaited child in one endless loop, as a load for
    // the allocation test. It writes nothing to the trace.
    Task Busy() {
        for (;;) {
            co_await NextFrame{};
            co_await WaitSeconds(0.01);
            co_await WaitRealSeconds(0.01);
            co_await EndOfFrame{};
            co_await WaitUntil([this] { return ++loops % 2 == 0; });
            co_await Instant();
        }
    }
    Task Short() {
        co_await NextFrame{};
        ++loops;
    }
    Task ThrowingWait() {
        // Here the failure comes from the condition itself, not from a statement that follows a
        // wait as in Failing.
        co_await WaitUntil([this] { return nothing->ActiveSelf(); });
        trace.push_back("never");
    }
};

IC_REGISTER(TkRunner, t) {
    (void)t;
}

class TaskTest : public testing_support::WorldTest {
protected:
    // The world owns the runner. The pointer is good until its object is destroyed in a later
    // frame.
    TkRunner* Runner(const std::string& name = "R") {
        return world.CreateObject(name)->AddBehaviour<TkRunner>();
    }
    int Errors() const {
        int n = 0;
        for (const auto& l : capture.log) n += l.level == LogLevel::Error;
        return n;
    }
    // Compares whole lines, so "frame 3" doesn't match "frame 33".
    static bool Has(const TkRunner& r, const std::string& line) {
        for (const auto& t : r.trace)
            if (t == line) return true;
        return false;
    }
};

using Lines = std::vector<std::string>;

TEST(TaskWaitTest, WaitSecondsResumesAtTheFirstFrameAtOrAfterItsEnd) {
    struct Case {
        double step;
        double wait;
        uint64_t frame;  // expected frame of resumption
    };
    // Sums of 0.1 and 0.02 land a hair below 2.0; they must still resume on time.
    const Case cases[] = {{1.0 / 60, 2, 120}, {0.1, 2, 20},     {0.02, 2, 100}, {0.3, 2, 7},
                          {0.7, 2, 3},        {1.0 / 60, 0, 1}, {0.5, 0.25, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("step " + std::to_string(c.step) + " wait " + std::to_string(c.wait));
        // A fresh world for each case puts the start at time 0, so the expected frame is the first
        // whose number times the step reaches the wait: with steps of 0.3, frame 6 is at 1.8 and
        // frame 7 at 2.1, which gives 7.
        engine::World w(testing_support::TestConfig());
        auto* r = w.CreateObject("R")->AddBehaviour<TkRunner>();
        r->StartSequence(r->Game(c.wait));  // at t = 0, before the first frame
        // The limit of 400 ends the loop if the wait never does; the longest case needs 120
        // frames.
        for (int i = 0; i < 400 && r->resumedFrame == 0; ++i) w.Frame(c.step);
        EXPECT_EQ(r->resumedFrame, c.frame);
        EXPECT_GE(r->resumedAt, c.wait - 1e-9);
        // The frame before was short of the end (a zero wait still takes one frame).
        if (c.frame > 1) {
            EXPECT_LT(r->resumedAt - c.step, c.wait - 1e-9);
        }
    }
}

TEST_F(TaskTest, AWaitNeverEndsInTheFrameItBegan) {
    TkRunner* r = Runner();
    // Frame 1 passes before the action is set, so the sequences begin within the Update of frame 2
    // and are due in frame 3, even the one with a zero wait.
    Frames(1);
    r->onUpdate = [](TkRunner& self) {
        self.StartSequence(self.Game(0));
        self.StartSequence(self.Frames(1));
        self.onUpdate = nullptr;
    };
    Frames(1);
    EXPECT_EQ(r->resumedFrame, 0u);
    Frames(1);
    EXPECT_EQ(r->resumedFrame, 3u);
    EXPECT_TRUE(Has(*r, "frame 3"));
    // Started mid-run: 0.5 s from frame 3 (t = 0.05) ends at the frame with t >= 0.55.
    r->StartSequence(r->Game(0.5));
    // At 60 frames a second this is 30 frames, taking the count from 3 to 33.
    Run(0.5);
    EXPECT_EQ(r->resumedFrame, 33u);
    // A negative or NaN wait (computed by game code) is a zero wait, not an endless one.
    for (double odd : {-1.0, std::nan("")}) {
        r->StartSequence(r->Game(odd));
        Frames(1);
        EXPECT_EQ(r->resumedFrame, world.time().FrameCount()) << odd;
    }
}

TEST_F(TaskTest, RealSecondsRunOnWhileTheGameIsPaused) {
    TkRunner* game = Runner("Game");
    TkRunner* real = Runner("Real");
    // A tiny scale plays the part of a pause: the six real seconds below add only about 0.00006 s
    // of game time.
    world.SetTimeScale(1e-5f);
    game->StartSequence(game->Game(1));
    real->StartSequence(real->Real(1));
    Run(0.99);
    EXPECT_FALSE(Has(*real, "real"));
    Run(0.02);
    EXPECT_TRUE(Has(*real, "real"));
    Run(5);
    EXPECT_FALSE(Has(*game, "game"));
    world.SetTimeScale(1);
    // Nearly the whole game second is still to wait, because the slowed stretch counted for almost
    // nothing.
    Run(1.01);
    EXPECT_TRUE(Has(*game, "game"));
}

TEST_F(TaskTest, NextFrameEndOfFrameAndWaitUntilResumeWhereTheFrameOrderSays) {
    TkRunner* r = Runner();
    Frames(1);
    r->trace.clear();
    // Both sequences start in the Update of frame 2. The end-of-frame wait finishes in that same
    // frame after LateUpdate, while the next-frame waits come back in frames 3 to 5, between
    // Update and LateUpdate.
    r->onUpdate = [](TkRunner& self) {
        self.StartSequence(self.End());
        self.StartSequence(self.Frames(3));
        self.onUpdate = nullptr;
    };
    Frames(4);
    EXPECT_EQ(r->trace,
              (Lines{"Update", "LateUpdate", "eof", "Update", "frame 3", "LateUpdate", "Update",
                     "frame 4", "LateUpdate", "Update", "frame 5", "LateUpdate"}));

    r->StartSequence(r->Until());
    EXPECT_EQ(r->predicateCalls, 0);  // tested from the next frame on
    Frames(3);
    EXPECT_EQ(r->predicateCalls, 3);
    r->flag = true;
    Frames(1);
    EXPECT_EQ(r->predicateCalls, 4);
    EXPECT_TRUE(Has(*r, "until"));
    // Two more frames show that the condition is left alone once it has held.
    Frames(2);
    EXPECT_EQ(r->predicateCalls, 4);
    EXPECT_EQ(r->SequenceCount(), 0);
}

TEST_F(TaskTest, AwaitingChildTasksRunsThemAsPartOfTheSequence) {
    TkRunner* r = Runner();
    r->StartSequence(r->Nested());
    // The start call has already gone through Middle and Instant to the first wait of TwoFrames;
    // those steps record nothing, hence the single line.
    EXPECT_EQ(r->trace, (Lines{"outer begins"}));
    // Nested, Middle and TwoFrames are all suspended, yet they count as one sequence, because
    // awaited children aren't started separately.
    EXPECT_EQ(r->SequenceCount(), 1);
    Frames(3);
    EXPECT_EQ(r->trace,
              (Lines{"outer begins", "Update", "LateUpdate", "Update", "inner done 2",
                     "middle ends 2", "outer ends 2", "LateUpdate", "Update", "LateUpdate"}));
    EXPECT_EQ(r->SequenceCount(), 0);
}

TEST_F(TaskTest, AFailureInAChildEndsTheWholeSequenceWithOneErrorLine) {
    TkRunner* r = Runner();
    r->StartSequence(r->ParentOfFailing());
    Frames(3);
    EXPECT_TRUE(Has(*r, "failing follows the reference"));
    EXPECT_FALSE(Has(*r, "never"));
    EXPECT_FALSE(Has(*r, "parent goes on"));
    // The failure passes through two coroutines but is reported once, and the later frames add no
    // repeat.
    EXPECT_EQ(Errors(), 1);
    EXPECT_TRUE(capture.HasLogContaining("timed sequence of TkRunner", LogLevel::Error));
    EXPECT_EQ(r->SequenceCount(), 0);
    // The behaviour itself goes on.
    EXPECT_EQ(r->trace.back(), "LateUpdate");
}

// Ends the test process with a message when `body` has not returned in time: a miscompiled
// done() test hangs rather than fails.
void WithinSeconds(int seconds, const std::function<void()>& body) {
    std::mutex m;
    std::condition_variable cv;
    bool returned = false;
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        // The condition form of wait_for copes with a body that returned before the watchdog began
        // to wait, and with spurious wake-ups.
        if (!cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return returned; })) {
            std::fprintf(stderr, "the timed sequences did not end within %d s: hung\n", seconds);
            // _Exit leaves at once without destructors or exit handlers, which could block while
            // the main thread is still stuck in the body.
            std::_Exit(1);
        }
    });
    body();
    {
        // Setting the flag under the lock keeps the write from falling between the watchdog's
        // check and its sleep, where the notification would be lost.
        std::lock_guard lock(m);
        returned = true;
    }
    cv.notify_one();
    watchdog.join();
}

TEST_F(TaskTest, ALoopOfChildrenThatFinishAtOnceDoesNotGrowTheStack) {
    WithinSeconds(60, [&] {
        TkRunner* r = Runner();
        // If each finished child left something on the call stack, 100000 of them would overflow
        // it.
        r->StartSequence(r->ManyChildren(100000));
        EXPECT_TRUE(Has(*r, "many done"));
        EXPECT_EQ(r->SequenceCount(), 0);
    });
}

// The shape an optimiser once broke for the browser: the Task that owns a finished frame frees it
// in the caller, which then tests done() again.
TEST_F(TaskTest, ChildrenFreedByTheTaskThatOwnsThemEndInTime) {
    WithinSeconds(60, [&] {
        TkRunner* r = Runner();
        r->StartSequence(r->ReplacingChildren(1000));
        // The 500 waiting children take a frame apiece, so 1000 frames leave room and still end
        // the loop if the sequence stalls.
        for (int i = 0; i < 1000 && r->SequenceCount() > 0; ++i) Frames(1);
        EXPECT_TRUE(Has(*r, "replacing done"));
        EXPECT_EQ(r->finished, 1000);
        EXPECT_EQ(r->loops, 500);  // the children that waited a frame
        EXPECT_EQ(r->SequenceCount(), 0);
    });
}

TEST_F(TaskTest, StopAllSequencesEndsThemAndFreesTheirFrames) {
    TkRunner* r = Runner();
    r->StartSequence(r->Guarded());
    r->StartSequence(r->Frames(100));
    EXPECT_EQ(r->SequenceCount(), 2);
    Frames(2);
    EXPECT_EQ(r->loops, 2);
    r->StopAllSequences();
    EXPECT_EQ(r->SequenceCount(), 0);
    Frames(3);
    EXPECT_EQ(r->loops, 2);
    EXPECT_TRUE(r->frameDestroyed);
}

TEST_F(TaskTest, DeactivationEndsSequencesAndReactivationDoesNotBringThemBack) {
    TkRunner* r = Runner();
    r->StartSequence(r->Guarded());
    Frames(2);
    r->object().SetActive(false);
    EXPECT_EQ(r->SequenceCount(), 0);
    r->object().SetActive(true);
    Frames(3);
    EXPECT_EQ(r->loops, 2);
    EXPECT_TRUE(r->frameDestroyed);

    // Starting one on an inactive object is refused with a warning.
    r->object().SetActive(false);
    r->StartSequence(r->Frames(1));
    EXPECT_EQ(r->SequenceCount(), 0);
    EXPECT_TRUE(capture.HasLogContaining("could not start", LogLevel::Warning));

    // Disabling only the behaviour leaves its sequences running.
    r->object().SetActive(true);
    // Clearing the counter makes the final check cover only the sequence started next.
    r->loops = 0;
    r->StartSequence(r->Guarded());
    r->SetEnabled(false);
    Frames(2);
    EXPECT_EQ(r->loops, 2);
}

TEST_F(TaskTest, DestroyingTheOwnerEndsItsSequences) {
    TkRunner* r = Runner();
    TkRunner* other = Runner("Other");
    bool destroyed = false;  // outlives r, unlike r's own flag
    r->StartSequence(r->Guarded(&destroyed));
    other->StartSequence(other->Frames(10));
    Frames(1);
    world.Destroy(&r->object());
    // Taken after Destroy but before the destruction phase, while r still exists. After the next
    // frame only this reference and the local flag may be used.
    Ref<TkRunner> ref(r);
    EXPECT_EQ(r->SequenceCount(), 1);  // until the destruction phase
    Frames(1);
    EXPECT_FALSE(ref);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(world.scheduler().Count(), 1u);
    Frames(2);
    // One frame before the destruction, one for it and two after make four, so the other runner's
    // sequence missed none.
    EXPECT_TRUE(Has(*other, "frame 4"));
}

TEST_F(TaskTest, ASequenceMayStopDeactivateOrDestroyItsOwnBehaviour) {
    TkRunner* a = Runner("A");
    TkRunner* b = Runner("B");
    TkRunner* c = Runner("C");
    a->StartSequence(a->StopsItself());
    b->StartSequence(b->DeactivatesItself());
    c->StartSequence(c->DestroysItself());
    Ref<TkRunner> refC(c);
    Frames(1);
    EXPECT_TRUE(Has(*a, "after stop"));
    EXPECT_TRUE(Has(*b, "after deactivation"));
    EXPECT_FALSE(refC);  // destroyed at the end of that frame
    Frames(3);
    EXPECT_FALSE(Has(*a, "never"));
    EXPECT_FALSE(Has(*b, "never"));
    EXPECT_EQ(world.scheduler().Count(), 0u);
    EXPECT_EQ(Errors(), 0);
}

TEST_F(TaskTest, OneSequenceMayStartAnother) {
    TkRunner* r = Runner();
    r->StartSequence(r->Starter());
    EXPECT_EQ(r->trace, (Lines{"starter begins", "started begins", "starter goes on"}));
    EXPECT_EQ(r->SequenceCount(), 2);
    Frames(1);
    EXPECT_TRUE(Has(*r, "starter next 1"));
    EXPECT_TRUE(Has(*r, "started next 1"));
    EXPECT_EQ(r->SequenceCount(), 0);
}

TEST_F(TaskTest, AFailingWaitConditionEndsTheSequenceWithAnErrorLine) {
    TkRunner* r = Runner();
    r->StartSequence(r->ThrowingWait());
    // The condition is first tested, and fails, in frame 1; the second frame would reveal a
    // repeated test or a second error.
    Frames(2);
    EXPECT_EQ(Errors(), 1);
    EXPECT_EQ(r->SequenceCount(), 0);
    EXPECT_FALSE(Has(*r, "never"));
}

TEST_F(TaskTest, ResumingWaitingSequencesAllocatesNothing) {
    std::vector<TkRunner*> runners;
    for (int i = 0; i < 50; ++i) {
        runners.push_back(Runner("R" + std::to_string(i)));
        runners.back()->StartSequence(runners.back()->Busy());
        runners.back()->StartSequence(runners.back()->Guarded());
    }
    // Update and LateUpdate add two lines a frame, about 620 here, so reserving keeps the trace's
    // own growth out of the count.
    for (TkRunner* r : runners) r->trace.reserve(4096);
    Frames(10);  // settles every buffer that grows once
    {
        testing_support::AllocationCounter count;
        Frames(300);
        EXPECT_EQ(count.Count(), 0);
    }
    // Guarded alone adds one per frame, so passing 100 shows that the zero count covers sequences
    // that really were being resumed.
    EXPECT_GT(runners[0]->loops, 100);
    // The count does see allocations: the first sequence beyond the ones that ever ran at a
    // time needs a new one.
    testing_support::AllocationCounter count;
    runners[0]->StartSequence(runners[0]->Short());
    EXPECT_GT(count.Count(), 0);
}

TEST_F(TaskTest, StartingTheSameSequenceAgainReusesAPooledFrameAndAllocatesNothing) {
    TkRunner* r = Runner();
    // The 22 frames of this test add 44 lines, which fit without the trace growing.
    r->trace.reserve(64);
    // A first run warms up whatever is set up once, before the statistics are taken.
    r->StartSequence(r->Short());
    Frames(2);  // ends, then is freed at the end of the frame
    const engine::TaskFrameStats before = engine::GetTaskFrameStats();
    long allocations = 0;
    for (int i = 0; i < 10; ++i) {
        testing_support::AllocationCounter count;
        r->StartSequence(r->Short());
        Frames(2);
        allocations += count.Count();
    }
    const engine::TaskFrameStats after = engine::GetTaskFrameStats();
    // Frames handed out are counted whether they come from the pool or not, so ten starts give
    // ten; the system count below tells the two apart.
    EXPECT_EQ(after.allocations - before.allocations, 10u);
    // Under AddressSanitizer each frame comes from the allocator; nothing else may.
    const std::size_t fromSystem = engine::TaskFramesArePooled() ? 0u : 10u;
    EXPECT_EQ(after.systemAllocations - before.systemAllocations, fromSystem);
    EXPECT_EQ(allocations, static_cast<long>(fromSystem));
    EXPECT_EQ(r->loops, 11);
}

// Keeps the address of a local of its frame.
Task Leaking(int** out) {
    int local = 7;
    *out = &local;
    // `local` is used after this wait and its address escapes, so it is kept in the coroutine
    // frame and not on the stack of whoever resumes it.
    co_await NextFrame{};
    (void)local;
}

TEST(TaskFramePoolTest, UnderAddressSanitizerAUseOfADestroyedFrameIsCaught) {
    // A pooled frame's memory stays allocated after its release, so the sanitizer would see
    // nothing wrong in reading it.
    if (engine::TaskFramesArePooled()) GTEST_SKIP() << "frames are pooled outside sanitizer builds";
    // The statement runs in a child process that is expected to die. Release gives up t's
    // ownership, so the explicit destroy is the only one, and the volatile read stops the compiler
    // from dropping the access.
    EXPECT_DEATH_IF_SUPPORTED(
        {
            int* inFrame = nullptr;
            {
                Task t = Leaking(&inFrame);
                Task::Handle h = t.Release();
                h.resume();  // runs to its wait: `inFrame` points into the frame
                h.destroy();
            }
            std::printf("%d\n", *static_cast<volatile int*>(inFrame));
        },
        "heap-use-after-free");
}

}  // namespace
