/*
 * Adds and removes per-frame callbacks; ids count up from 1, so a stale id matches nothing.
 */
#include "engine/scene/frame_callbacks.h"

#include <algorithm>

namespace engine {

FrameCallbacks::Id FrameCallbacks::Add(std::function<void(float)> f) {
    const Id id = next_++;
    callbacks_.push_back({id, std::move(f)});
    return id;
}

void FrameCallbacks::Remove(Id id) {
    const auto it = std::find_if(callbacks_.begin(), callbacks_.end(),
                                 [id](const Entry& c) { return c.id == id; });
    if (it == callbacks_.end()) return;
    // Erasing mid-run would shift the entries that Run walks by index.
    if (running_)
        it->removed = true;
    else
        callbacks_.erase(it);
}

}  // namespace engine
