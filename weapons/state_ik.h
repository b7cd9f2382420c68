#pragma once
// Puts the character's hands on the gun in use: on activation the full-body solver's hand
// effectors take this gun's grip points and weights, on deactivation they let go. Only the
// active gun model is switched on, so the hands always hold the gun in use.
#include "engine/scene/registry.h"

namespace engine {
class FullBodySolver;
}

class StateIK : public engine::Behaviour {
    IC_BEHAVIOUR(StateIK)
public:
    engine::Ref<engine::FullBodySolver> FBBIK;   // found in the parents when not set
    engine::Ref<engine::SceneObject> rightHand;  // grip points on the gun
    engine::Ref<engine::SceneObject> leftHand;
    bool effectPosition = false;
    bool effectRotation = false;
    float rightHandPositionWeight = 0;  // 0..1
    float leftHandPositionWeight = 0;
    float rightHandRotationWeight = 0;
    float leftHandRotationWeight = 0;

    void OnEnable() override;
    void OnDisable() override;
};
