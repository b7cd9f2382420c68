#pragma once
// A fixed gun that keeps turning towards its target and fires whenever the scene data tells it
// to, from the pool it names. Unlike a soldier's rifle it is heard also after the player died.
#include <cstdint>

#include "engine/scene/assets.h"
#include "engine/scene/registry.h"

class ObjectPooler;

class Turrets : public engine::Behaviour {
    IC_BEHAVIOUR(Turrets)
public:
    engine::Ref<engine::SceneObject> target;  // faced every frame
    engine::Ref<ObjectPooler> _objectPooler;  // empty: the published pool
    int32_t bulletIndexInPooler = 0;
    engine::Ref<engine::SceneObject> muzzleTransform;
    engine::Ref<engine::SceneObject> shootVFX;     // may be empty
    engine::AssetRef<engine::AudioClip> shootSFX;  // may be empty
    engine::Ref<engine::SceneObject> weapon;       // carried as data only

    // Starts one shot sequence (event hooks and animation events of the scene data call it).
    void Shoot();

    void Start() override;
    void Update() override;
};
