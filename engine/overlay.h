#pragma once
// What is drawn over every canvas this frame, immediately: plain screen rectangles (the ad
// controller's backdrop, the ads the network has on the screen). Whoever draws adds its
// rectangles during the frame; the list starts empty at each frame, so what nobody adds again
// is gone. Screen pixels of the platform's screen, origin at the top left.
#include <cstdint>
#include <glm/vec4.hpp>
#include <vector>

namespace engine {

class World;

struct OverlayRect {
    float x = 0, y = 0, w = 0, h = 0;
    glm::vec4 color{1};
    // Lower layers draw first: 0 backdrops, 1 banners, 2 full-screen ads.
    int layer = 0;
};

class Overlay {
public:
    explicit Overlay(World& world) : world_(&world) {}
    void Add(const OverlayRect& r);
    // This frame's rectangles, lower layers first, in the order added within a layer.
    const std::vector<OverlayRect>& Rects();

private:
    void Fresh();
    World* world_;
    uint64_t frame_ = ~uint64_t{0};
    std::vector<OverlayRect> rects_;
};

Overlay& OverlayOf(World& world);

}  // namespace engine
