/*
 * Answers whether a widget is visible and whether a tap would press it, from the world's current
 * state. Reachable combines the others: it takes the point from WidgetCentre, rules out overlays
 * with Covered, then hit-tests and passes the result to HandlerOf. Nothing is stored, so an answer
 * holds only until the world changes.
 */
#include "app/sim/widget_lookup.h"

#include "engine/scene/world.h"
#include "engine/services/ad_network.h"
#include "engine/ui/overlay.h"
#include "engine/ui/ui.h"

namespace sim {

// Climbs from the hit object to the nearest one with an enabled receiver; disabled ones are passed
// over. A null `hit` gives null.
const engine::SceneObject* HandlerOf(const engine::SceneObject* hit) {
    for (const engine::SceneObject* o = hit; o; o = o->Parent())
        for (const auto& b : o->Behaviours())
            if (b->Enabled() && (dynamic_cast<const engine::PointerReceiver*>(b.get()) ||
                                 dynamic_cast<const engine::Button*>(b.get()) ||
                                 dynamic_cast<const engine::Toggle*>(b.get())))
                return o;
    return nullptr;
}

bool Showing(const engine::World& world, const char* path) {
    const engine::SceneObject* o = world.FindByPath(path);
    return o && o->ActiveInHierarchy();
}

std::optional<glm::vec2> WidgetCentre(const engine::World& world, const char* path) {
    const engine::SceneObject* o = world.FindByPath(path);
    const auto* rect = o ? o->Get<engine::RectTransform>() : nullptr;
    const engine::Canvas* canvas = rect ? rect->GetCanvas() : nullptr;
    // Covers a missing object, one without a RectTransform and one outside a canvas.
    if (!canvas) return std::nullopt;
    const engine::UIRect r = rect->CanvasRect();
    return (canvas->CanvasToScreen(r.min) + canvas->CanvasToScreen(r.max)) * 0.5f;
}

bool Covered(engine::World& world, glm::vec2 screen) {
    if (const auto* ads = engine::SimulatedAdNetworkOf(world); ads && ads->Showing()) return true;
    const float h = static_cast<float>(world.platform().ScreenHeight());
    for (const engine::OverlayRect& r : engine::OverlayOf(world).Rects()) {
        // Overlay rectangles are measured from the top of the screen.
        const float bottom = h - r.y - r.h;
        if (screen.x >= r.x && screen.x <= r.x + r.w && screen.y >= bottom &&
            screen.y <= bottom + r.h)
            return true;
    }
    return false;
}

bool Reachable(engine::World& world, const char* path) {
    const engine::SceneObject* o = world.FindByPath(path);
    if (!o || !o->ActiveInHierarchy()) return false;
    const engine::Button* button = o->Get<engine::Button>();
    if (!button || !button->Enabled() || !button->IsInteractable()) return false;
    const std::optional<glm::vec2> at = WidgetCentre(world, path);
    if (!at || Covered(world, *at)) return false;
    auto* ui = dynamic_cast<engine::UIEventSystem*>(world.GetPointerHandler());
    // Hitting a child such as a label still counts, because HandlerOf climbs to the button.
    // Another widget on top yields a different handler.
    return ui && HandlerOf(ui->HitTest(*at)) == o;
}

}  // namespace sim
