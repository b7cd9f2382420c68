#include "weapons/explosion.h"

#include <vector>

#include <glm/glm.hpp>

#include "enemies/enemy_behaviour.h"
#include "enemies/enemy_health.h"
#include "enemies/enemy_registry.h"
#include "engine/scene/required.h"
#include "engine/scene/world.h"
#include "weapons/cam_recoil.h"

namespace {
// How long an explosion stays before it removes itself, seconds of game time.
constexpr double kExplosionLifetime = 1;
}  // namespace

IC_REGISTER(Explosion, t) {
    t.Field("blastRadius", &Explosion::blastRadius);
    t.Field("blastDamage", &Explosion::blastDamage);
}

void Explosion::OnEnable() {
    engine::Required(CamRecoil::Instance, "CamRecoil.Instance").ShakeCamera(0.5f, 30, 200, 0.03f);
    world().Destroy(&object(), kExplosionLifetime);
}

// On the first frame, not at activation: whoever spawns the burst places it after that.
void Explosion::Start() {
    if (blastRadius <= 0 || blastDamage <= 0 || !EnemyRegistry::Instance) return;
    const glm::vec3 at = transform().Position();
    // A copy: a death in the blast leaves the registry while the list is walked.
    std::vector<EnemyBehaviour*> enemies;
    EnemyRegistry::Instance->GetAllCurrentEnemies(enemies);
    for (EnemyBehaviour* enemy : enemies) {
        if (!enemy || glm::distance(enemy->transform().Position(), at) > blastRadius) continue;
        if (EnemyHealth* health = enemy->object().Get<EnemyHealth>())
            health->TakeBlast(blastDamage);
    }
}
