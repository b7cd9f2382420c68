#include "engine/ui/overlay.h"

#include "engine/scene/world.h"

namespace engine {

namespace {
struct OverlaySlot {
    explicit OverlaySlot(World&) {}
    std::unique_ptr<Overlay> overlay;
};
}  // namespace

void Overlay::Fresh() {
    // Cleared by the first use of a new frame instead of by the frame loop: the overlay keeps
    // the engine's loop free of drawing.
    const uint64_t now = world_->time().FrameCount();
    if (frame_ == now) return;
    frame_ = now;
    rects_.clear();
}

void Overlay::Add(const OverlayRect& r) {
    Fresh();
    auto at = rects_.end();
    while (at != rects_.begin() && (at - 1)->layer > r.layer) --at;
    rects_.insert(at, r);
}

const std::vector<OverlayRect>& Overlay::Rects() {
    Fresh();
    return rects_;
}

Overlay& OverlayOf(World& world) {
    auto& slot = world.Service<OverlaySlot>();
    if (!slot.overlay) slot.overlay = std::make_unique<Overlay>(world);
    return *slot.overlay;
}

}  // namespace engine
