#pragma once
// Work that other threads hand to the main thread (simulated SDK callbacks, audio device
// events): queued from any thread, run on the main thread at the start of the next frame.
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class PostQueue {
public:
    // Queues `action`; safe from any thread.
    void Post(std::function<void()> action);
    // Actions waiting for the next drain.
    std::size_t Count() const;
    // Calls run(action) on the main thread for every action queued before this call, oldest
    // first; one posted meanwhile, even by an action, waits for the next drain.
    template <class Run>
    void Drain(Run&& run);
    // Drops every queued action unrun.
    void Clear();

private:
    mutable std::mutex mutex_;
    // Two buffers that trade places under the lock, so a steady trickle of posts keeps capacity.
    std::vector<std::function<void()>> posted_, running_;
};

template <class Run>
void PostQueue::Drain(Run&& run) {
    {
        std::lock_guard lock(mutex_);
        if (posted_.empty()) return;
        running_.swap(posted_);
    }
    for (std::size_t i = 0; i < running_.size(); ++i) run(running_[i]);
    running_.clear();
}

}  // namespace engine
