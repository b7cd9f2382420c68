#pragma once
// One shot of a hostile gun, the same for a soldier's rifle and a turret: 0.1 s after the call a
// projectile from the gun's pool leaves the muzzle, with the muzzle flash and the shot sound.
// The gun names its own pool; one left empty in the scene data (the pool lives in the shared
// play scene, out of reach of a mission's references) takes the published one.
#include <string>

#include "engine/audio.h"
#include "engine/log.h"
#include "engine/required.h"
#include "engine/scene_object.h"
#include "engine/task.h"
#include "weapons/object_pooler.h"

namespace pooled_shot {

// Between the call and the projectile leaving the muzzle, seconds.
inline constexpr double kShotDelay = 0.1;

inline void PlaceAt(engine::SceneObject& o, const engine::SceneObject& muzzle) {
    o.transform().SetPosition(muzzle.transform().Position());
    o.transform().SetRotation(muzzle.transform().Rotation());
}

// The gun: fields `_objectPooler`, `bulletIndexInPooler`, `muzzleTransform`, `shootVFX`,
// `shootSFX`. `soundAllowed()` is asked when the sound would play.
template <class Gun>
engine::Task Fire(Gun& gun, bool (*soundAllowed)()) {
    // 1.
    if (!gun.muzzleTransform) {
        engine::Log::Warn(gun.TypeName() + " on \"" + gun.object().Path() +
                          "\": muzzleTransform is not set; the shot is not fired");
        co_await engine::NextFrame{};
        co_return;
    }
    // 2.
    co_await engine::WaitSeconds(kShotDelay);
    engine::SceneObject* muzzle = gun.muzzleTransform.get();
    if (!muzzle) throw engine::MissingReference("muzzleTransform is gone");
    // 3. An empty pool skips only the projectile.
    ObjectPooler& pool = gun._objectPooler
                             ? *gun._objectPooler
                             : engine::Required(ObjectPooler::Instance, "ObjectPooler.Instance");
    if (engine::SceneObject* round = pool.GetNextObjectInPool(gun.bulletIndexInPooler))
        PlaceAt(*round, *muzzle);
    // 4.
    if (engine::SceneObject* flash = gun.shootVFX.get()) PlaceAt(*flash, *muzzle);
    // 5.
    if (gun.shootSFX && soundAllowed())
        if (auto* source = gun.object().template Get<engine::AudioSource>())
            source->PlayOneShot(gun.shootSFX.get());
    // 6.
    co_await engine::NextFrame{};
}

}  // namespace pooled_shot
