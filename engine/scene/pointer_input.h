#pragma once
// Touches: pointer events queued between frames and handed to the handler in the input phase,
// and the primary pointer's state that game code reads for the rest of the frame.
#include <functional>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

// A pointer (touch) event in screen pixels, origin at the bottom left.
struct PointerEvent {
    enum class Kind { Press, Drag, Release } kind;
    glm::vec2 position;
    int pointer = 0;
};

// Receives pointer events in the input phase (the user interface registers one).
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual void OnPointer(const PointerEvent& e) = 0;
};

class PointerInput {
public:
    // Queues a pointer event for the next input phase.
    void Queue(const PointerEvent& e) { queue_.push_back(e); }
    // The pointer events queued for the next input phase, oldest first.
    const std::vector<PointerEvent>& Queued() const { return queue_; }
    void SetHandler(PointerHandler* h) { handler_ = h; }
    PointerHandler* Handler() const { return handler_; }
    // Primary pointer state as of the last input phase.
    bool Held() const { return held_; }
    glm::vec2 Position() const { return position_; }
    // How far the held primary pointer was dragged across the last input phase, one unit per
    // ten screen pixels (rightwards positive; 0 in a frame without a drag).
    float AxisX() const { return axisX_; }

    // The input phase: takes the queued events in order, follows the primary pointer and hands
    // each event to the handler of the moment through deliver(handler, event). Events queued
    // meanwhile wait for the next input phase.
    void Handle(const std::function<void(PointerHandler&, const PointerEvent&)>& deliver);

private:
    std::vector<PointerEvent> queue_;
    std::vector<PointerEvent> handling_;  // the ones being handled
    PointerHandler* handler_ = nullptr;
    bool held_ = false;
    glm::vec2 position_{0};
    float axisX_ = 0;
};

}  // namespace engine
