#pragma once
// Draws every enabled canvas of a world over the 3D picture: images, texts, buttons, toggles,
// canvas-group alpha, the fader's bars and the health bars.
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
