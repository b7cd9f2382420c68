#pragma once
// A mounted gun whose two pivots follow the player: the horizontal one turns only about the
// vertical axis, the vertical one points straight at the player. It aims only; it never fires.
#include "engine/scene/registry.h"

class EnemyMachineGun : public engine::Behaviour {
    IC_BEHAVIOUR(EnemyMachineGun)
public:
    engine::Ref<engine::SceneObject> player;      // followed
    engine::Ref<engine::SceneObject> yawPivot;    // turned about the vertical axis
    engine::Ref<engine::SceneObject> pitchPivot;  // pointed at the player
    engine::Ref<engine::SceneObject> target;      // carried as data only

    // Turns yawPivot towards the player about the vertical axis only.
    void Yaw();
    // Points pitchPivot at the player.
    void Pitch();

    void Start() override;
    void Update() override;
};
