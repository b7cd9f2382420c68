#include "weapons/target_specifier.h"

#include <cmath>
#include <limits>

#include "enemies/enemy_behaviour.h"
#include "enemies/enemy_health.h"
#include "enemies/enemy_registry.h"
#include "engine/scene/required.h"
#include "engine/scene/view.h"
#include "engine/scene/world.h"
#include "level/game_state_manager.h"
#include "player/input_manager.h"
#include "player/player_controller.h"

IC_REGISTER(TargetSpecifier, t) {
    t.Instance(&TargetSpecifier::Instance);
    t.Field("inputManager", &TargetSpecifier::inputManager);
    t.State("currentTarget", &TargetSpecifier::currentTarget);
    t.Op("FindClosest", &TargetSpecifier::FindClosest);
}

namespace {
// The health the soldier's brain holds since its Start: searching its behaviours for every
// soldier every frame cost the aim assist much of its time. One switched on this frame may not
// have started yet.
EnemyHealth* HealthOf(const EnemyBehaviour& enemy) {
    if (EnemyHealth* held = enemy.enemyHealth.get()) return held;
    return enemy.object().Get<EnemyHealth>();
}
}  // namespace

void TargetSpecifier::Awake() {
    if (!Instance) Instance = this;
}

void TargetSpecifier::Start() {
    currentTarget = FindClosest();
}

void TargetSpecifier::Update() {
    const PlayerController& player =
        *engine::Required(GameStateManager::Instance, "GameStateManager.Instance").player;
    if (player.object().ActiveInHierarchy() && player.playerState == IsShooting)
        currentTarget = FindClosest();
}

engine::SceneObject* TargetSpecifier::FindClosest() {
    // A snapshot of the enemies the registry lists now.
    engine::Required(EnemyRegistry::Instance, "EnemyRegistry.Instance")
        .GetAllCurrentEnemies(enemies_);
    // How far across the screen the finger is, 0 at the left edge and 1 at the right.
    engine::World& world = this->world();
    const float width = static_cast<float>(world.platform().ScreenWidth());
    const float u = width > 0 ? inputManager->pointerPosition.x / width : 0;
    // The enemy whose aim point stands closest to the finger across the screen wins; every mark is
    // cleared on the way.
    // The camera is looked up, and its matrices built, once a listed enemy needs them.
    bool projecting = false;
    engine::CameraProjection projection;
    EnemyBehaviour* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (EnemyBehaviour* enemy : enemies_) {
        if (!enemy) continue;  // destroyed while still listed
        EnemyHealth* health = HealthOf(*enemy);
        if (health) {
            health->canMark = false;
            health->Mark(false);
        }
        if (!projecting) {
            const engine::Camera* cam = engine::Camera::Main();
            if (!cam) throw engine::MissingReference("there is no main camera to project enemies");
            projection = cam->Projection();
            projecting = true;
        }
        const glm::vec3 aim = enemy->aimTarget->transform().Position();
        const float d = std::abs(u - projection.ToViewport(aim).x);
        if (d < bestDistance) {
            bestDistance = d;
            best = enemy;
        }
    }
    // Only the winner is marked.
    if (!best) return nullptr;
    if (EnemyHealth* health = HealthOf(*best)) {
        health->Mark(true);
        health->canMark = true;
    }
    // The arms aim at its aim point, not its root.
    return best->aimTarget.get();
}
