/*
 * Renders the game at its own resolution into an offscreen framebuffer, then blits that, scaled
 * and centred, onto framebuffer 0. Present drives it all: Build reallocates the target when the
 * game size changes, and Fit recomputes the view rectangle. ToGame and ToFramebuffer convert
 * points with the size and rectangle the last Present left.
 */
#include "engine/gfx/letterbox.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>

#include "engine/gfx/renderer.h"

namespace engine::gfx {

Letterbox::~Letterbox() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (color_) glDeleteRenderbuffers(1, &color_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
}

void Letterbox::Present(Renderer& renderer, World& world, int w, int h, int fw, int fh) {
    if (w <= 0 || h <= 0) return;
    if (w != width_ || h != height_) Build(w, h);
    renderer.RenderFrame(world, {fbo_, w, h});
    Fit(fw, fh);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, fw, fh);
    // The whole window is cleared because the blit covers only the view rectangle; the bars are
    // what stays black.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBlitFramebuffer(0, 0, w, h, viewX_, viewY_, viewX_ + viewW_, viewY_ + viewH_,
                      GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool Letterbox::ToGame(double fx, double fy, glm::vec2& out) const {
    if (viewW_ <= 0 || viewH_ <= 0) return false;
    out = glm::vec2(static_cast<float>((fx - viewX_) * width_ / viewW_),
                    static_cast<float>((fy - viewY_) * height_ / viewH_));
    // Bounds are inclusive, so out.x can equal width_; out is written even for a point on a bar.
    return out.x >= 0 && out.y >= 0 && out.x <= width_ && out.y <= height_;
}

glm::dvec2 Letterbox::ToFramebuffer(glm::vec2 game) const {
    if (width_ <= 0 || height_ <= 0) return glm::dvec2(game);
    return {viewX_ + static_cast<double>(game.x) * viewW_ / width_,
            viewY_ + static_cast<double>(game.y) * viewH_ / height_};
}

// The smaller ratio keeps the whole picture visible: 1280x720 in 1920x1200 takes 1.5, giving a
// 1920x1080 view at (0, 60).
void Letterbox::Fit(int fw, int fh) {
    const int w = width_, h = height_;
    if (w <= 0 || h <= 0 || fw <= 0 || fh <= 0) return;
    const double scale = std::min(static_cast<double>(fw) / w, static_cast<double>(fh) / h);
    // At least one pixel, since ToGame divides by the view size.
    viewW_ = std::max(1, static_cast<int>(std::lround(w * scale)));
    viewH_ = std::max(1, static_cast<int>(std::lround(h * scale)));
    viewX_ = (fw - viewW_) / 2;
    viewY_ = (fh - viewH_) / 2;
}

void Letterbox::Build(int w, int h) {
    // The GL names are made once; a later size only replaces their storage.
    if (!fbo_) {
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(1, &color_);
        glGenRenderbuffers(1, &depth_);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    width_ = w;
    height_ = h;
}

}  // namespace engine::gfx
