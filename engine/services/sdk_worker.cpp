#include "engine/services/sdk_worker.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/scene/log.h"
#include "engine/scene/time.h"
#include "engine/scene/world.h"

namespace engine {

struct SdkWorker::State {
    struct Job {
        double at;
        uint64_t order;
        std::function<void()> run;
        const char* what;
    };
    World* world = nullptr;
    mutable std::mutex mutex;
    std::condition_variable wake;  // the worker: a tick or the end
    std::condition_variable done;  // the main thread: the tick's jobs have run
    std::vector<Job> jobs;
    std::vector<std::function<void()>> afterTick;
    uint64_t order = 0;
    uint64_t ticks = 0, ticksDone = 0;
    double tickNow = 0;
    // The world's real clock as the main thread last handed it over: what another thread reads
    // instead of the clock, which only the main thread may read while it moves.
    double clock = 0;
    bool stop = false;
    bool inlineJobs = false;
    bool runningInline = false;
    std::thread::id worker;

    bool AnyDue(double now) const {
        return std::any_of(jobs.begin(), jobs.end(),
                           [now](const Job& j) { return TimeAtLeast(now, j.at); });
    }
    // The earliest due job, in time and then in the order given; jobs.end() when none is due.
    std::vector<Job>::iterator NextDue(double now) {
        auto best = jobs.end();
        for (auto it = jobs.begin(); it != jobs.end(); ++it)
            if (TimeAtLeast(now, it->at) && (best == jobs.end() || it->at < best->at ||
                                             (it->at == best->at && it->order < best->order)))
                best = it;
        return best;
    }

    // Runs the jobs due at `now`, earliest first, unlocking around each.
    void RunDue(std::unique_lock<std::mutex>& lock, double now) {
        for (auto it = NextDue(now); it != jobs.end(); it = NextDue(now)) {
            std::function<void()> run = std::move(it->run);
            const char* what = it->what;
            jobs.erase(it);
            lock.unlock();
            // A service's callback into the game may throw like any hook; the worker goes on
            // with the next job, and the line is logged where logging is allowed.
            std::string failure;
            try {
                run();
            } catch (const std::exception& e) {
                failure = std::string("the SDK worker's job \"") + what + "\" failed: " + e.what();
            } catch (...) {
                failure = std::string("the SDK worker's job \"") + what +
                          "\" failed with an unknown exception";
            }
            lock.lock();
            if (!failure.empty())
                afterTick.push_back([failure = std::move(failure)] { Log::Error(failure); });
        }
    }

    void Loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || ticks != ticksDone; });
            if (stop) return;
            // Jobs given by the jobs themselves wait for a later tick, as the main thread's do.
            RunDue(lock, tickNow);
            ticksDone = ticks;
            done.notify_all();
        }
    }
};

SdkWorker::SdkWorker(World& world, Mode mode) : state_(std::make_shared<State>()) {
    state_->world = &world;
    state_->inlineJobs = mode == Mode::Inline;
    state_->clock = world.time().RealNow();
    if (!state_->inlineJobs)
        thread_ = std::thread([s = state_] {
            {
                std::lock_guard lock(s->mutex);
                s->worker = std::this_thread::get_id();
            }
            s->Loop();
        });
    tick_ = world.AddFrameCallback([this](float) { Tick(); });
}

SdkWorker::~SdkWorker() {
    state_->world->RemoveFrameCallback(tick_);
    {
        std::lock_guard lock(state_->mutex);
        state_->stop = true;
        state_->jobs.clear();
    }
    state_->wake.notify_all();
    if (thread_.joinable()) thread_.join();
    state_.reset();
}

void SdkWorker::After(double seconds, const char* what, std::function<void()> job) {
    World& world = *state_->world;
    const bool onMain = world.OnMainThread();
    std::lock_guard lock(state_->mutex);
    if (state_->stop) return;
    // From the worker the handed-over clock is the tick's own: the main thread waits for the
    // jobs, and its clock stands.
    const double now = onMain ? world.time().RealNow() : state_->clock;
    state_->jobs.push_back({now + std::max(0.0, seconds), state_->order++, std::move(job), what});
}

void SdkWorker::ThenOnMain(std::function<void()> action) {
    std::lock_guard lock(state_->mutex);
    state_->afterTick.push_back(std::move(action));
}

bool SdkWorker::OnWorkerThread() const {
    std::lock_guard lock(state_->mutex);
    if (state_->inlineJobs) return state_->runningInline;
    return std::this_thread::get_id() == state_->worker;
}

std::size_t SdkWorker::Pending() const {
    std::lock_guard lock(state_->mutex);
    return state_->jobs.size();
}

void SdkWorker::Tick() {
    std::vector<std::function<void()>> after;
    {
        std::unique_lock lock(state_->mutex);
        const double now = state_->world->time().RealNow();
        state_->clock = now;
        if (state_->inlineJobs && !state_->stop) {
            state_->runningInline = true;
            state_->RunDue(lock, now);
            state_->runningInline = false;
        } else if (!state_->stop && state_->AnyDue(now)) {
            state_->tickNow = now;
            ++state_->ticks;
            state_->wake.notify_all();
            state_->done.wait(
                lock, [this] { return state_->stop || state_->ticksDone == state_->ticks; });
        }
        after.swap(state_->afterTick);
    }
    for (auto& a : after) a();
}

}  // namespace engine
