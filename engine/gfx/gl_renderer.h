#pragma once
// The world drawn with OpenGL ES 3.0 (the API WebGL 2 offers too): every active mesh renderer as
// a lit, fogged primitive, instanced by primitive kind so that a full wave costs a handful of
// draw calls; a sun shadow map; glass blended after the opaque picture; particles and tracers as
// camera-facing sprites; a sky gradient; then the widget overlay.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/gfx/renderer.h"

namespace engine::gfx {

class GlRenderer : public Renderer {
public:
    // Needs a current OpenGL ES 3 context. Null with `error` set when a shader does not build.
    static std::unique_ptr<GlRenderer> Create(const std::filesystem::path& assetsDir,
                                              std::string* error);
    ~GlRenderer() override;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    void RenderFrame(World& world, const RenderTarget& target) override;
    RenderStats Stats() const override;
    // Draws the 3D picture only, without the widget overlay (benchmarks, tests).
    void SetOverlay(bool on);

    struct State;

private:
    GlRenderer();
    std::unique_ptr<State> s_;
};

}  // namespace engine::gfx
