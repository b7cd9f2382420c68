#pragma once
// Draws the frame's overlay rectangles (engine/overlay.h) over what is on the framebuffer.

namespace engine {
class World;
}

namespace engine::gfx {

// Onto the bound framebuffer of the given size (pixels); leaves the GL state as it found it.
void DrawOverlay(World& world, int framebufferWidth, int framebufferHeight);

}  // namespace engine::gfx
