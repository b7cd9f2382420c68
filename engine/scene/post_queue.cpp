/*
 * Posting, counting and clearing each lock the mutex, which Drain releases before it runs actions,
 * so an action may post.
 */
#include "engine/scene/post_queue.h"

namespace engine {

void PostQueue::Post(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(action));
}

std::size_t PostQueue::Count() const {
    std::lock_guard lock(mutex_);
    return posted_.size();
}

void PostQueue::Clear() {
    std::lock_guard lock(mutex_);
    posted_.clear();
}

}  // namespace engine
