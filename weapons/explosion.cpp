#include "weapons/explosion.h"

#include "engine/required.h"
#include "engine/world.h"
#include "weapons/cam_recoil.h"

namespace {
// How long an explosion stays before it removes itself, seconds of game time.
constexpr double kExplosionLifetime = 1;
}  // namespace

IC_REGISTER(Explosion, t) {
    (void)t;
}

void Explosion::OnEnable() {
    engine::Required(CamRecoil::Instance, "CamRecoil.Instance").ShakeCamera(0.5f, 30, 200, 0.03f);
    engine::World::Current().Destroy(&object(), kExplosionLifetime);
}
