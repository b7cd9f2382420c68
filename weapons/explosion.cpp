#include "weapons/explosion.h"

#include "engine/world.h"
#include "weapons/cam_recoil.h"
#include "weapons/published.h"

namespace {
// How long an explosion stays before it removes itself, seconds of game time.
constexpr double kLifetime = 1;
}  // namespace

IC_REGISTER(Explosion, t) {
    (void)t;
}

void Explosion::OnEnable() {
    Published(CamRecoil::Instance, "CamRecoil").ShakeCamera(0.5f, 30, 200, 0.03f);
    engine::World::Current().Destroy(&object(), kLifetime);
}
