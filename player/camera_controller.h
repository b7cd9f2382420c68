#pragma once
// The camera rig: root follows the player, its first child is the pivot that the level pitches per
// patch, and the camera sits below the pivot. Only the death reaction lives here for now; the
// facing and position-follow rules come later.
#include "engine/registry.h"
#include "engine/render.h"

class PlayerController;

class CameraController : public engine::Behaviour {
    IC_BEHAVIOUR(CameraController)
public:
    engine::Ref<engine::Camera> cam;                 // the rig's camera
    engine::Ref<PlayerController> playerController;  // whose state picks the facing rule

    // The pivot the level pitches: the rig's first child.
    engine::SceneObject& Pivot() const;
    // Narrows the rig's camera to 30 degrees of field of view.
    void PlayerDied();
};
