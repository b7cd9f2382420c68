#include "engine/scene/pointer_input.h"

namespace engine {

namespace {
// The pointer axis reads a tenth of the pixels dragged, so a swipe across a phone's width (about
// a thousand pixels) is a hundred units.
constexpr float kAxisPerPixel = 0.1f;
}  // namespace

void PointerInput::Handle(
    const std::function<void(PointerHandler&, const PointerEvent&)>& deliver) {
    // Two buffers that trade places keep their capacity: a drag costs no allocation.
    handling_.swap(queue_);
    axisX_ = 0;
    for (const PointerEvent& e : handling_) {
        if (e.kind == PointerEvent::Kind::Drag && held_)
            axisX_ += (e.position.x - position_.x) * kAxisPerPixel;
        position_ = e.position;
        held_ = e.kind != PointerEvent::Kind::Release;
        if (PointerHandler* h = handler_) deliver(*h, e);
    }
    handling_.clear();
}

}  // namespace engine
