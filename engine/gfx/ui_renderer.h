#pragma once
// Draws every enabled canvas of a world over the 3D picture: images, texts, buttons, toggles,
// canvas-group alpha, the fader's bars and the health bars. Canvases draw by sorting order, equal
// ones in the order they were enabled, so the one on top is the one a tap hits first; each widget
// draws after its parent and earlier siblings. A held button reads darker and a control that takes
// no taps dimmed, both with everything inside it. Text has no automatic line breaks ('\n' starts a
// line), is centred vertically in its rectangle, and is cut at the rectangle when it does not fit.
// Over every canvas, in the same batch, the frame's overlay rectangles and their labels
// (engine/ui/overlay.h).
#include <filesystem>
#include <memory>
#include <string>

namespace engine {
class World;
}

namespace engine::gfx {

class UiRenderer {
public:
    // Needs a current OpenGL ES 3 context. Loads the font and the icon atlas from `assetsDir`;
    // what is missing is logged once and drawn as a placeholder, never fatal.
    static std::unique_ptr<UiRenderer> Create(const std::filesystem::path& assetsDir);
    virtual ~UiRenderer() = default;
    // Draws onto the bound framebuffer of the given size (pixels), leaving depth test off and
    // blending as it found them.
    virtual void Draw(World& world, int framebufferWidth, int framebufferHeight) = 0;
    // Draw calls issued by the last Draw.
    virtual int DrawCalls() const = 0;
};

}  // namespace engine::gfx
