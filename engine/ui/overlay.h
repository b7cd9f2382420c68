#pragma once
// What is drawn over every canvas this frame, immediately: screen rectangles (the ad
// controller's backdrop, the ads the network has on the screen), each with an optional short
// label. Whoever draws adds its rectangles during the frame; the list starts empty at each frame,
// so what nobody adds again is gone. Screen pixels of the platform's screen, origin at the top
// left.
#include <cstdint>
#include <glm/vec4.hpp>
#include <string_view>
#include <vector>

namespace engine {

class World;
struct Picture;

struct OverlayRect {
    // Texts live in the rectangle itself: a frame's list is rebuilt every frame, and a label made
    // each frame (a countdown) must cost no allocation.
    using Line = char[48];

    float x = 0, y = 0, w = 0, h = 0;
    glm::vec4 color{1};
    // Lower layers draw first: 0 backdrops, 1 banners, 2 full-screen ads.
    int layer = 0;
    // What the rectangle reads, all optional: a thin frame just inside its edge (alpha 0: none),
    // a picture at its left, a title with a smaller line under it, and a small tag in its top
    // right corner. The texts are shrunk or cut to fit the rectangle.
    glm::vec4 border{0};
    glm::vec4 ink{1};
    const Picture* icon = nullptr;
    Line title = {};
    Line detail = {};
    char tag[8] = {};

    // Copies `text` into one of the lines above, cut at its size.
    template <std::size_t N>
    static void Set(char (&line)[N], std::string_view text) {
        const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
        text.copy(line, n);
        line[n] = '\0';
    }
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
