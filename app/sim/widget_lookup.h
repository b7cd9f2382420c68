#pragma once
// Looking at the screen as a player does: whether a widget shows, where its centre is, and
// whether a tap there would reach it now (no panel, ad cover, full-screen ad or banner over it).
// Whole-game tests tap by these, and so does the page's console for whoever drives it.
#include <optional>

#include <glm/glm.hpp>

namespace engine {
class SceneObject;
class World;
}  // namespace engine

namespace sim {

// The widget that a press on `hit` reaches, as the event system finds it.
const engine::SceneObject* HandlerOf(const engine::SceneObject* hit);
// True when the object at `path` shows.
bool Showing(const engine::World& world, const char* path);
// The centre of a widget on the screen, in screen pixels with the origin at the bottom left.
std::optional<glm::vec2> WidgetCentre(const engine::World& world, const char* path);
// Something drawn over every canvas at `screen`: a full-screen ad, a banner or its backdrop.
bool Covered(engine::World& world, glm::vec2 screen);
// True when a tap at the centre of the button at `path` would press it now.
bool Reachable(engine::World& world, const char* path);

}  // namespace sim
