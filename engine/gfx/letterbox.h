#pragma once
// The game's picture at its rendering resolution, drawn into a target of its own and scaled into
// the window's (or the page's canvas's) framebuffer, with bars where the two shapes differ; and
// the way back, from a point on that framebuffer to the game's pixels. Needs a current OpenGL ES
// 3 (or WebGL 2) context.
#include <glm/glm.hpp>

namespace engine {
class Renderer;
class World;
}  // namespace engine

namespace engine::gfx {

class Letterbox {
public:
    Letterbox() = default;
    ~Letterbox();
    Letterbox(const Letterbox&) = delete;
    Letterbox& operator=(const Letterbox&) = delete;

    // Draws `world` at width x height game pixels and scales it into the default framebuffer of
    // fw x fh pixels; the caller swaps buffers.
    void Present(Renderer& renderer, World& world, int width, int height, int fw, int fh);
    // A point on the framebuffer (pixels, origin bottom left) in game pixels, origin bottom left;
    // false when it falls outside the picture (on a bar) or nothing was presented yet.
    bool ToGame(double fx, double fy, glm::vec2& out) const;
    // A point in game pixels on the framebuffer, the other way.
    glm::dvec2 ToFramebuffer(glm::vec2 game) const;

private:
    void Build(int width, int height);
    void Fit(int fw, int fh);

    unsigned fbo_ = 0, color_ = 0, depth_ = 0;
    int width_ = 0, height_ = 0;
    int viewX_ = 0, viewY_ = 0, viewW_ = 0, viewH_ = 0;
};

}  // namespace engine::gfx
