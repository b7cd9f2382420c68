#pragma once
// Timed sequences: C++20 coroutines owned by a behaviour and resumed by the world once a frame.
//
//     Task Boot() {
//         co_await WaitSeconds(2);          // game time
//         SceneManager::LoadScene("MainMenu");
//     }
//     StartSequence(Boot());
//
// A Task is lazy: it runs when started by a behaviour or awaited by another Task, which then runs
// it inline as part of its own sequence. Coroutine frames and sequences come from pools; neither
// resuming nor starting a sequence allocates once the pools have warmed up.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <type_traits>
#include <vector>
#include "engine/scene/coroutine.h"

namespace engine {

class Behaviour;
struct Sequence;

class [[nodiscard]] Task {
public:
    struct promise_type {
        std::exception_ptr error;

        Task get_return_object() noexcept;
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
        static void* operator new(std::size_t size);
        static void operator delete(void* p, std::size_t size) noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    Task(Task&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
    Task& operator=(Task&& other) noexcept;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task();

    // True when the coroutine has run to its end (or there is none).
    bool Done() const;
    Handle Release() {
        Handle h = h_;
        h_ = nullptr;
        return h;
    }

    // Awaiting a Task runs it as part of the awaiting sequence; resumes when it has finished.
    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept;
        bool await_suspend(std::coroutine_handle<>);
        void await_resume() const;
    };
    Awaiter operator co_await() && noexcept { return Awaiter{h_}; }

private:
    explicit Task(Handle h) : h_(h) {}
    Handle h_ = nullptr;
};

// What a suspended sequence waits for.
enum class WaitKind : uint8_t { None, Frame, GameSeconds, RealSeconds, EndOfFrame, Until };

struct WaitState {
    WaitKind kind = WaitKind::None;
    double until = 0;    // time at which a seconds wait ends
    uint64_t frame = 0;  // frame in which the wait began
    bool (*predicate)(const void*) = nullptr;
    const void* predicateData = nullptr;
};

// One running timed sequence: a root Task and the stack of Tasks it is awaiting.
struct Sequence {
    Behaviour* owner = nullptr;
    Task::Handle root;
    std::vector<Task::Handle> stack;
    WaitState wait;
    bool stopped = false;
    int running = 0;
};

// Waits `seconds` of game time (scaled). Resumes on the first frame at or after the end, never in
// the frame it began.
struct WaitSeconds {
    double seconds;
    explicit WaitSeconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const;
    void await_resume() const noexcept {}
};

// Waits `seconds` of real time (unscaled), so it runs on while the game is paused.
struct WaitRealSeconds {
    double seconds;
    explicit WaitRealSeconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const;
    void await_resume() const noexcept {}
};

// Waits one frame: resumes in the next frame's sequence phase.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const;
    void await_resume() const noexcept {}
};

// Waits to the end of the current frame, after every after-update hook has run.
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const;
    void await_resume() const noexcept {}
};

// Waits until `pred()` is true, testing once a frame from the next frame on. The predicate may
// capture only pointers, references and plain values ([this], [&flag], [op = op.get()]): g++ 12
// copies a lambda temporary of a co_await bitwise and destroys both copies, so a captured
// shared_ptr or string would be released twice.
template <class Pred>
struct WaitUntil {
    static_assert(std::is_trivially_copyable_v<Pred> && std::is_trivially_destructible_v<Pred>,
                  "WaitUntil: capture only pointers, references and plain values");
    Pred pred;
    explicit WaitUntil(Pred p) : pred(static_cast<Pred&&>(p)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const;
    void await_resume() const noexcept {}
};

namespace detail {
void SuspendCurrent(WaitKind kind, double seconds, bool (*pred)(const void*), const void* data);
}

template <class Pred>
void WaitUntil<Pred>::await_suspend(std::coroutine_handle<>) const {
    detail::SuspendCurrent(
        WaitKind::Until, 0,
        [](const void* p) { return static_cast<bool>((*static_cast<const Pred*>(p))()); }, &pred);
}

// Runs and owns every sequence of a world.
class Scheduler {
public:
    ~Scheduler();
    // Starts `task` as a sequence of `owner`: runs it at once up to its first wait.
    Sequence* Start(Behaviour* owner, Task task);
    // Ends every sequence of `owner`; the frames are freed at the next safe point.
    void StopAll(Behaviour* owner);
    // Resumes every sequence whose frame, seconds or condition wait is over.
    void ResumeFrameWaits(double gameNow, double realNow, uint64_t frame);
    // Resumes every sequence waiting for the end of this frame.
    void ResumeEndOfFrame(uint64_t frame);
    // Frees the frames of ended sequences. Only at a safe point.
    void Sweep();
    // Ends and frees every sequence now (world teardown).
    void Clear();
    // Sequences of `owner` that have not ended.
    int CountOf(const Behaviour* owner) const;
    std::size_t Count() const { return sequences_.size(); }
    // True while a sequence of this scheduler runs (its code is on the stack).
    bool Running() const { return depth_ > 0; }

private:
    void Run(Sequence& s);
    bool Due(const Sequence& s, double gameNow, double realNow, uint64_t frame) const;
    std::vector<Sequence*> sequences_;
    std::vector<Sequence*> dead_;   // being freed by Sweep
    std::vector<Sequence*> spare_;  // ended, kept for the next Start
    int depth_ = 0;
    bool sweeping_ = false;
};

// Statistics of the coroutine frame pool, for tests and benchmarks.
struct TaskFrameStats {
    std::size_t allocations;        // frames handed out since start
    std::size_t systemAllocations;  // of those, how many came from the system allocator
};
TaskFrameStats GetTaskFrameStats();
// False where every frame comes from the system allocator (AddressSanitizer builds).
bool TaskFramesArePooled();

}  // namespace engine
