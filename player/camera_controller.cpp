#include "player/camera_controller.h"

#include "engine/scene_object.h"
#include "player/player_controller.h"

namespace {
// Field of view of the rig's camera once the player is dead, degrees.
constexpr float kDeathFieldOfView = 30;
}  // namespace

engine::SceneObject& CameraController::Pivot() const {
    return object().Child(0);
}

void CameraController::PlayerDied() {
    cam->fieldOfView = kDeathFieldOfView;
}

IC_REGISTER(CameraController, t) {
    t.Field("cam", &CameraController::cam);
    t.Field("playerController", &CameraController::playerController);
    t.Op("PlayerDied", &CameraController::PlayerDied);
}
