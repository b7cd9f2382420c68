#include "enemies/pooled_shot.h"

#include <string>

#include "engine/audio/audio.h"
#include "engine/motion/particles.h"
#include "engine/physics/physics.h"
#include "engine/scene/log.h"
#include "engine/scene/required.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "weapons/object_pooler.h"

namespace pooled_shot {

namespace {
// Between the call and the projectile leaving the muzzle, seconds.
constexpr double kShotDelay = 0.1;

void PlaceAt(engine::SceneObject& o, const engine::SceneObject& muzzle) {
    o.transform().SetPosition(muzzle.transform().Position());
    o.transform().SetRotation(muzzle.transform().Rotation());
}
}  // namespace

engine::Task Fire(Gun gun) {
    // No muzzle, no shot; the sequence still lasts a frame, as a fired one does.
    if (!gun.muzzleTransform) {
        engine::Log::Warn(gun.owner.TypeName() + " on \"" + gun.owner.object().Path() +
                          "\": muzzleTransform is not set; the shot is not fired");
        co_await engine::NextFrame{};
        co_return;
    }
    // The shot leaves a moment after the decision, from wherever the muzzle is by then.
    co_await engine::WaitSeconds(kShotDelay);
    engine::SceneObject& muzzle = engine::Required(gun.muzzleTransform, "muzzleTransform");
    // An empty pool skips only the projectile.
    ObjectPooler* pool = gun.objectPooler.get();
    if (!pool) pool = &engine::Required(ObjectPooler::Instance, "ObjectPooler.Instance");
    if (engine::SceneObject* round = pool->GetNextObjectInPool(gun.bulletIndexInPooler)) {
        PlaceAt(*round, muzzle);
        // A round handed out again while it still flew jumps to the muzzle: nothing on the way
        // from where it was is hit.
        gun.owner.world().physics().Teleport(*round);
    }
    // The flash at the muzzle, played with everything below it.
    if (engine::SceneObject* flash = gun.shootVFX.get()) {
        PlaceAt(*flash, muzzle);
        engine::ParticleSystem::PlayAll(*flash);
    }
    // The shot sound only where the gun's owner allows it.
    if (gun.shootSFX && gun.soundAllowed())
        if (auto* source = gun.owner.object().Get<engine::AudioSource>())
            source->PlayOneShot(gun.shootSFX.get());
    // The sequence lasts one frame past the shot.
    co_await engine::NextFrame{};
}

}  // namespace pooled_shot
