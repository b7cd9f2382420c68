#include "weapons/cam_recoil.h"

#include <algorithm>

#include "engine/scene/world.h"

namespace {
// A uniform point inside the unit sphere, from the world's seeded source.
glm::vec3 RecoilDirection(engine::Random& random) {
    // Points of the cube outside the sphere are drawn again; clamping them would crowd the
    // corners.
    for (;;) {
        const glm::vec3 p(random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f),
                          random.Range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1) return p;
    }
}
}  // namespace

IC_REGISTER(CamRecoil, t) {
    t.Instance(&CamRecoil::Instance);
    t.State("shaking", &CamRecoil::shaking);
    t.State("initialPosition", &CamRecoil::initialPosition);
    // Weapons and explosions shake in code; an input script shakes with all four arguments.
    t.Op("ShakeCamera", &CamRecoil::ShakeCamera);
}

void CamRecoil::Start() {
    if (!Instance) Instance = this;
}

void CamRecoil::ShakeCamera(float duration, float speed, float magnitude, float easeFactor) {
    // The shake always ends where the camera sat when it was asked for.
    initialPosition = transform().LocalPosition();
    StartSequence(Shake(duration, speed, magnitude, easeFactor));
}

engine::Task CamRecoil::Shake(float duration, float speed, float magnitude, float easeFactor) {
    engine::World& world = this->world();
    const engine::Time& time = world.time();
    const double t0 = time.Now();
    shaking = true;
    // A nudge in a random direction every 1 / speed seconds, eased by the frame step, for duration.
    while (!engine::TimeAtLeast(time.Now() - t0, duration)) {
        const float k = std::clamp(time.DeltaTime() * easeFactor, 0.0f, 1.0f);
        transform().SetLocalPosition(transform().LocalPosition() +
                                     RecoilDirection(world.random()) * magnitude * k);
        co_await engine::WaitSeconds(1.0 / speed);
    }
    transform().SetLocalPosition(initialPosition);
    shaking = false;
}
