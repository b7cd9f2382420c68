#pragma once
// One shot of a hostile gun, the same for a soldier's rifle and a turret: 0.1 s after the call a
// projectile from the gun's pool leaves the muzzle, with the muzzle flash and the shot sound.
// The gun names its own pool; one left empty in the scene data (the pool lives in the shared
// play scene, out of reach of a mission's references) takes the published one.
#include <cstdint>

#include "engine/scene/assets.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/ref.h"
#include "engine/scene/task.h"

class ObjectPooler;

namespace pooled_shot {

// The gun's fields, read at the moment each step needs them.
struct Gun {
    engine::Behaviour& owner;
    const engine::Ref<ObjectPooler>& objectPooler;
    const int32_t& bulletIndexInPooler;
    const engine::Ref<engine::SceneObject>& muzzleTransform;
    const engine::Ref<engine::SceneObject>& shootVFX;
    const engine::AssetRef<engine::AudioClip>& shootSFX;
    bool (*soundAllowed)();  // asked when the sound would play
};

// The shot sequence; the gun's behaviour runs it.
engine::Task Fire(Gun gun);

}  // namespace pooled_shot
