#include "engine/gfx/ui_renderer.h"

// Stands in until the widget drawing lands: the 3D picture is shown without its overlay.
namespace engine::gfx {
namespace {
class NoUi : public UiRenderer {
public:
    void Draw(World&, int, int) override {}
    int DrawCalls() const override { return 0; }
};
}  // namespace
std::unique_ptr<UiRenderer> UiRenderer::Create(const std::filesystem::path&) {
    return std::make_unique<NoUi>();
}
}  // namespace engine::gfx
