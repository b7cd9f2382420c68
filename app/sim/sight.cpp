/*
 * Reads an enemy's posture and aim point from live scene state and projects points through the
 * camera, keeping nothing between calls.
 */
#include "app/sim/sight.h"

#include "enemies/enemy_behaviour.h"
#include "enemies/enemy_health.h"

namespace sim {

bool Standing(const EnemyBehaviour& enemy) {
    if (!enemy.object().ActiveInHierarchy()) return false;
    // The enemy's own reference comes first; the component lookup covers one where it is unset.
    const EnemyHealth* health = enemy.enemyHealth.get();
    if (!health) health = enemy.object().Get<EnemyHealth>();
    return health && !health->isDead && !health->isCrouched;
}

std::optional<glm::vec2> ScreenPoint(engine::World& world, const engine::Camera& camera,
                                     glm::vec3 at) {
    const glm::vec3 p = camera.WorldToScreenPoint(at);
    const engine::Platform& screen = world.platform();
    // Depth is tested too, since a point behind the camera can still project inside the screen.
    // Edges count as inside: at width 1080, x = 1080 passes and 1080.5 does not.
    if (p.z < camera.nearClip || p.x < 0 || p.y < 0 ||
        p.x > static_cast<float>(screen.ScreenWidth()) ||
        p.y > static_cast<float>(screen.ScreenHeight()))
        return std::nullopt;
    return glm::vec2(p.x, p.y);
}

glm::vec3 Body(const EnemyBehaviour& enemy) {
    const engine::SceneObject* body = enemy.aimTarget.get();
    return body ? body->transform().Position() : enemy.transform().Position();
}

}  // namespace sim
