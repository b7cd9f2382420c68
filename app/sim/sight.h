#pragma once
// What the screen shows of the soldiers, read the same way by the built-in player and by the
// run's fight summary: a soldier's posture and where its body shows on screen.
#include <optional>

#include <glm/glm.hpp>

#include "engine/scene/view.h"
#include "engine/scene/world.h"

class EnemyBehaviour;

namespace sim {

// Out of cover and alive, as its posture shows; an enemy without health shows no posture.
bool Standing(const EnemyBehaviour& enemy);
// Where a point shows on screen in pixels (origin bottom left), if it shows at all: in front of
// the camera and inside the screen's edges.
std::optional<glm::vec2> ScreenPoint(engine::World& world, const engine::Camera& camera,
                                     glm::vec3 at);
// The point of the enemy the player aims at: its aim target, else its own position.
glm::vec3 Body(const EnemyBehaviour& enemy);

}  // namespace sim
