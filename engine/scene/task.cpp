#include "engine/scene/task.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/scene/behaviour.h"
#include "engine/scene/log.h"
#include "engine/scene/time.h"
#include "engine/scene/world.h"

namespace engine {

namespace {

// Coroutine frames are pooled by size class so that starting the same kind of sequence again
// reuses memory; frames above the largest class go to the system allocator. Under
// AddressSanitizer every frame goes back to the allocator, so a use after destroy is caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolFrames = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPoolFrames = false;
#else
constexpr bool kPoolFrames = true;
#endif
#else
constexpr bool kPoolFrames = true;
#endif
constexpr std::size_t kGranule = 64;
constexpr std::size_t kClasses = 32;  // up to 2 KiB
struct FreeNode {
    FreeNode* next;
};
FreeNode* g_free[kClasses] = {};
TaskFrameStats g_stats = {0, 0};

Sequence* g_current = nullptr;

// Out of line on purpose: clang 14 at -O2 for wasm mis-hoists the done() test of a frame that is
// destroyed inline by its owner.
[[gnu::noinline]] void DestroyFrame(Task::Handle h) {
    h.destroy();
}
[[gnu::noinline]] bool FrameDone(Task::Handle h) {
    return h.done();
}

// "timed sequence of Type on "Path"", for error lines.
std::string OwnerName(const Sequence& s) {
    if (!s.owner) return "timed sequence";
    return "timed sequence of " + s.owner->TypeName() + " on \"" + s.owner->object().Path() + "\"";
}

void Rethrow(Task::Handle h) {
    if (h.promise().error) std::rethrow_exception(h.promise().error);
}

}  // namespace

void* Task::promise_type::operator new(std::size_t size) {
    ++g_stats.allocations;
    std::size_t cls = (size + kGranule - 1) / kGranule;
    if (!kPoolFrames) cls = kClasses;
    if (cls < kClasses && g_free[cls]) {
        FreeNode* n = g_free[cls];
        g_free[cls] = n->next;
        return n;
    }
    ++g_stats.systemAllocations;
    if (cls < kClasses) return ::operator new(cls* kGranule);
    return ::operator new(size);
}

void Task::promise_type::operator delete(void* p, std::size_t size) noexcept {
    std::size_t cls = (size + kGranule - 1) / kGranule;
    if (kPoolFrames && cls < kClasses) {
        auto* n = static_cast<FreeNode*>(p);
        n->next = g_free[cls];
        g_free[cls] = n;
        return;
    }
    ::operator delete(p);
}

TaskFrameStats GetTaskFrameStats() {
    return g_stats;
}

bool TaskFramesArePooled() {
    return kPoolFrames;
}

Task Task::promise_type::get_return_object() noexcept {
    return Task(Handle::from_promise(*this));
}

Task& Task::operator=(Task&& other) noexcept {
    if (this != &other) {
        if (h_) DestroyFrame(h_);
        h_ = other.h_;
        other.h_ = nullptr;
    }
    return *this;
}

Task::~Task() {
    if (h_) DestroyFrame(h_);
}

bool Task::Done() const {
    return !h_ || FrameDone(h_);
}

bool Task::Awaiter::await_ready() const noexcept {
    return !child || FrameDone(child);
}

// Runs the child inline. Returning false when it is already done lets the parent go on without a
// resumption, so a loop of children that finish at once never grows the stack.
bool Task::Awaiter::await_suspend(std::coroutine_handle<>) {
    Sequence* s = g_current;
    if (!s) {
        // Awaited outside any sequence (a test driving a Task by hand): run it to its first wait.
        child.resume();
        return !FrameDone(child);
    }
    s->stack.push_back(child);
    child.resume();
    if (FrameDone(child)) {
        s->stack.pop_back();
        return false;
    }
    return true;
}

void Task::Awaiter::await_resume() const {
    if (child) Rethrow(child);
}

namespace detail {
void SuspendCurrent(WaitKind kind, double seconds, bool (*pred)(const void*), const void* data) {
    Sequence* s = g_current;
    if (!s) return;
    // The clocks are those of the world whose behaviour owns the running sequence.
    World& w = s->owner->world();
    s->wait.kind = kind;
    s->wait.frame = w.time().FrameCount();
    s->wait.predicate = pred;
    s->wait.predicateData = data;
    if (std::isnan(seconds)) seconds = 0;  // a computed NaN would never end the wait
    if (kind == WaitKind::GameSeconds) s->wait.until = w.time().Now() + seconds;
    if (kind == WaitKind::RealSeconds) s->wait.until = w.time().RealNow() + seconds;
}
}  // namespace detail

void WaitSeconds::await_suspend(std::coroutine_handle<>) const {
    detail::SuspendCurrent(WaitKind::GameSeconds, seconds, nullptr, nullptr);
}
void WaitRealSeconds::await_suspend(std::coroutine_handle<>) const {
    detail::SuspendCurrent(WaitKind::RealSeconds, seconds, nullptr, nullptr);
}
void NextFrame::await_suspend(std::coroutine_handle<>) const {
    detail::SuspendCurrent(WaitKind::Frame, 0, nullptr, nullptr);
}
void EndOfFrame::await_suspend(std::coroutine_handle<>) const {
    detail::SuspendCurrent(WaitKind::EndOfFrame, 0, nullptr, nullptr);
}

Scheduler::~Scheduler() {
    Clear();
}

Sequence* Scheduler::Start(Behaviour* owner, Task task) {
    Task::Handle root = task.Release();
    if (!root) return nullptr;
    // Ended sequences are kept for reuse, their stacks with them: starting one allocates
    // nothing once as many have run at a time before.
    Sequence* s = nullptr;
    if (!spare_.empty()) {
        s = spare_.back();
        spare_.pop_back();
    } else {
        s = new Sequence;
        s->stack.reserve(4);
    }
    s->owner = owner;
    s->root = root;
    s->wait = WaitState{};
    s->stopped = false;
    s->running = 0;
    s->stack.clear();
    s->stack.push_back(s->root);
    sequences_.push_back(s);
    Run(*s);
    return s;
}

// Resumes the innermost awaited Task and unwinds every Task that finished, until the sequence
// waits again or has ended.
void Scheduler::Run(Sequence& s) {
    Sequence* outer = g_current;
    g_current = &s;
    ++s.running;
    ++depth_;
    s.wait = WaitState{};
    while (!s.stopped && !s.stack.empty()) {
        Task::Handle top = s.stack.back();
        top.resume();
        if (!FrameDone(top)) break;  // waiting
        if (s.stack.size() == 1) {
            s.stack.clear();
            if (top.promise().error) {
                try {
                    std::rethrow_exception(top.promise().error);
                } catch (const std::exception& e) {
                    Log::Error(OwnerName(s) + " stopped: " + e.what());
                } catch (...) {
                    Log::Error(OwnerName(s) + " stopped by an unknown exception");
                }
            }
            break;
        }
        // The parent resumes from its co_await of `top`; the parent's Task frees `top`.
        s.stack.pop_back();
    }
    --s.running;
    --depth_;
    g_current = outer;
    if (s.stack.empty()) s.stopped = true;
}

bool Scheduler::Due(const Sequence& s, double gameNow, double realNow, uint64_t frame) const {
    // A wait of 2 s must not slip by one whole frame because the frame steps summed a hair short.
    if (s.wait.frame >= frame) return false;
    switch (s.wait.kind) {
        case WaitKind::Frame:
            return true;
        case WaitKind::GameSeconds:
            return TimeAtLeast(gameNow, s.wait.until);
        case WaitKind::RealSeconds:
            return TimeAtLeast(realNow, s.wait.until);
        case WaitKind::Until:
            return s.wait.predicate(s.wait.predicateData);
        case WaitKind::EndOfFrame:
        case WaitKind::None:
            return false;
    }
    return false;
}

void Scheduler::ResumeFrameWaits(double gameNow, double realNow, uint64_t frame) {
    // Sequences started during this walk were run inline already; they wait for a later frame.
    // Sweep waits while this walk runs (depth_), so indices below n stay valid.
    ++depth_;
    const std::size_t n = sequences_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Sequence* s = sequences_[i];
        if (s->stopped || s->running) continue;
        bool due = false;
        try {
            due = Due(*s, gameNow, realNow, frame);
        } catch (const std::exception& e) {
            Log::Error("the wait condition of the " + OwnerName(*s) + " failed: " + e.what());
            s->stopped = true;
            continue;
        } catch (...) {
            Log::Error("the wait condition of the " + OwnerName(*s) + " failed");
            s->stopped = true;
            continue;
        }
        if (due) Run(*s);
    }
    --depth_;
}

void Scheduler::ResumeEndOfFrame(uint64_t frame) {
    ++depth_;
    const std::size_t n = sequences_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Sequence* s = sequences_[i];
        if (s->stopped || s->running) continue;
        if (s->wait.kind == WaitKind::EndOfFrame && s->wait.frame <= frame) Run(*s);
    }
    --depth_;
}

void Scheduler::StopAll(Behaviour* owner) {
    for (Sequence* s : sequences_)
        if (s->owner == owner) s->stopped = true;
}

int Scheduler::CountOf(const Behaviour* owner) const {
    int n = 0;
    for (const Sequence* s : sequences_)
        if (s->owner == owner && !s->stopped) ++n;
    return n;
}

void Scheduler::Sweep() {
    // Never under a resumption walk or a running sequence: they hold indices and frames, nor
    // inside itself (a frame's destructors may end sequences; the next sweep takes them).
    if (depth_ > 0 || sweeping_) return;
    sweeping_ = true;
    // Unlink first, free after: a frame's destructors may start or stop sequences.
    dead_.clear();
    std::erase_if(sequences_, [this](Sequence* s) {
        if (!s->stopped || s->running) return false;
        dead_.push_back(s);
        return true;
    });
    for (Sequence* s : dead_) {
        // Destroying the root frees every awaited child through the Tasks it holds.
        if (s->root) DestroyFrame(s->root);
        s->root = nullptr;
        s->owner = nullptr;
        s->stack.clear();
        spare_.push_back(s);
    }
    dead_.clear();
    sweeping_ = false;
}

void Scheduler::Clear() {
    // Rounds: a frame's destructors may start another sequence, which must go as well.
    for (int round = 0; round < 8 && !sequences_.empty(); ++round) {
        for (Sequence* s : sequences_) s->stopped = true;
        Sweep();
    }
    for (Sequence* s : spare_) delete s;
    spare_.clear();
}

}  // namespace engine
