#pragma once
// Engine code that runs once a frame right after the Update walk (tweens, the SDK worker's
// clock), each under an id that takes it off again.
#include <cstdint>
#include <deque>
#include <functional>

namespace engine {

class FrameCallbacks {
public:
    using Id = uint64_t;
    // Adds `f`, called with the scaled frame time in seconds; the id takes it off.
    Id Add(std::function<void(float)> f);
    // Takes a callback off at once (one removed while the callbacks run is not called again, not
    // even later in that frame); an id already removed does nothing.
    void Remove(Id id);
    // Calls call(callback) for every callback, in the order they were added; one added by a
    // callback is called in this round too.
    template <class Call>
    void Run(Call&& call);
    void Clear() { callbacks_.clear(); }

private:
    struct Entry {
        Id id;
        std::function<void(float)> run;
        bool removed = false;  // erased after the callbacks have run: it may be the one running
    };
    // A deque: a callback that adds another must not move the one that is running.
    std::deque<Entry> callbacks_;
    Id next_ = 1;
    bool running_ = false;
};

template <class Call>
void FrameCallbacks::Run(Call&& call) {
    running_ = true;
    for (std::size_t i = 0; i < callbacks_.size(); ++i)
        if (!callbacks_[i].removed) call(callbacks_[i].run);
    running_ = false;
    std::erase_if(callbacks_, [](const Entry& c) { return c.removed; });
}

}  // namespace engine
