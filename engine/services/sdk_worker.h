#pragma once
// The thread of a simulated service (the ad network, the analytics service). Its jobs run on
// their own thread, as a real service calls back from its own context, but at a frame chosen by
// the world's clock: once a frame the main thread hands the worker the jobs that are due and waits
// until they have run, so a run replays identically for the same seed and step. Whatever the jobs
// hand to the main thread (World::Post) therefore runs at the start of the next frame.
// A page without threads runs the same jobs inline on the main thread at the same tick, in the
// same order, so its trace reads as the threaded one.
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace engine {

class World;

class SdkWorker {
public:
    enum class Mode { Thread, Inline };
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    static constexpr Mode kDefaultMode = Mode::Inline;
#else
    static constexpr Mode kDefaultMode = Mode::Thread;
#endif
    // Starts the thread (none when Inline) and ticks it once a frame of `world`, right after the
    // Update walk.
    explicit SdkWorker(World& world, Mode mode = kDefaultMode);
    // Stops the thread; jobs not yet due are dropped unrun.
    ~SdkWorker();
    SdkWorker(const SdkWorker&) = delete;
    SdkWorker& operator=(const SdkWorker&) = delete;

    // Runs `job` on the worker thread in the first frame at least `seconds` of real time from
    // now (the world's unscaled clock; off the main thread, its time at the last tick); jobs due
    // in one frame run in the order they were given. A job that throws ends alone: an error line
    // naming it (`what`, a static text) is logged on the main thread after the tick. Safe from
    // any thread.
    void After(double seconds, const char* what, std::function<void()> job);
    void After(double seconds, std::function<void()> job) {
        After(seconds, "a job", std::move(job));
    }
    // Runs `action` on the main thread right after the jobs of this tick (from a job: for what
    // only the main thread may do at once, like telling the observers). Safe from any thread.
    void ThenOnMain(std::function<void()> action);
    // True on the worker thread (Inline: while a job runs).
    bool OnWorkerThread() const;
    // Jobs waiting for their time.
    std::size_t Pending() const;
    // Hands over the jobs that are due and waits for them; the world calls it once a frame.
    void Tick();

private:
    struct State;
    std::shared_ptr<State> state_;
    uint64_t tick_ = 0;  // the world's frame callback that ticks it
    std::thread thread_;
};

}  // namespace engine
