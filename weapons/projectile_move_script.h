#pragma once
// The damaging projectile kept in the pools: flies straight ahead at constant speed and, on
// trigger contact, hurts what it touched by its tag. It stops only in an enemy or the player that
// could be hurt at that moment; it passes through crouched enemies, glass and walls.
#include <cstdint>

#include "engine/scene/assets.h"
#include "engine/scene/registry.h"

class ProjectileMoveScript : public engine::Behaviour {
    IC_BEHAVIOUR(ProjectileMoveScript)
public:
    float speed = 0;  // world units per second; 0 stands still
    int32_t damage = 0;
    engine::AssetRef<engine::AudioClip> shotSFX;  // played when fired
    engine::AssetRef<engine::AudioClip> hitSFX;   // played on every contact

    // Run-time: the template's speed, restored on every firing because a hit sets speed to 0.
    float moveSpeed = 0;

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnTriggerEnter(engine::SceneObject& other) override;

private:
    void PlayOnce(const engine::AssetRef<engine::AudioClip>& clip);
};
