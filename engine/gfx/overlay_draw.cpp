#include "engine/gfx/overlay_draw.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>

#include "engine/overlay.h"
#include "engine/world.h"

namespace engine::gfx {

// The rectangles are opaque and plain, so each is a clear of its scissor box: no shader, no
// buffer, nothing to make or free with the context.
void DrawOverlay(World& world, int framebufferWidth, int framebufferHeight) {
    const std::vector<OverlayRect>& rects = OverlayOf(world).Rects();
    if (rects.empty() || framebufferWidth <= 0 || framebufferHeight <= 0) return;
    const Platform& platform = world.platform();
    const float sx = static_cast<float>(framebufferWidth) /
                     static_cast<float>(std::max(1, platform.ScreenWidth()));
    const float sy = static_cast<float>(framebufferHeight) /
                     static_cast<float>(std::max(1, platform.ScreenHeight()));
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLint box[4] = {};
    GLfloat clear[4] = {};
    GLboolean mask[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glEnable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (const OverlayRect& r : rects) {
        // Screen rows count down from the top; the framebuffer's count up from the bottom.
        const auto x0 = static_cast<GLint>(std::lround(r.x * sx));
        const auto x1 = static_cast<GLint>(std::lround((r.x + r.w) * sx));
        const auto y0 = static_cast<GLint>(std::lround(framebufferHeight - (r.y + r.h) * sy));
        const auto y1 = static_cast<GLint>(std::lround(framebufferHeight - r.y * sy));
        if (x1 <= x0 || y1 <= y0) continue;
        glScissor(x0, y0, x1 - x0, y1 - y0);
        glClearColor(r.color.r, r.color.g, r.color.b, r.color.a);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glScissor(box[0], box[1], box[2], box[3]);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (!scissor) glDisable(GL_SCISSOR_TEST);
}

}  // namespace engine::gfx
