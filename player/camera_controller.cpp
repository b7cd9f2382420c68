#include "player/camera_controller.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "core/utils.h"
#include "enemies/enemy_behaviour.h"
#include "enemies/enemy_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "player/player_controller.h"

namespace {
// Field of view of the rig's camera once the player is dead, degrees.
constexpr float kDeathFieldOfView = 30;
// The move speed DoFollow(true) restores.
constexpr float kFollowMoveSpeed = 3;
// Below this squared length a direction is taken as none.
constexpr float kAlmostZero = 1e-8f;
// The spin at which the turn starts to give way, as a share of the limit.
constexpr float kSpinEaseStart = 0.75f;
constexpr glm::vec3 kWorldUp{0, 1, 0};

float Share(float t) {
    return std::clamp(t, 0.0f, 1.0f);
}

// Turns direction `from` towards `to` by the share `t` of the angle between them.
glm::vec3 SlerpDirection(glm::vec3 from, glm::vec3 to, float t) {
    if (glm::dot(from, from) < kAlmostZero) return to;
    if (glm::dot(to, to) < kAlmostZero) return from;
    from = glm::normalize(from);
    to = glm::normalize(to);
    const float angle = std::acos(std::clamp(glm::dot(from, to), -1.0f, 1.0f));
    if (angle < 1e-5f) return to;
    glm::vec3 axis = glm::cross(from, to);
    if (glm::dot(axis, axis) < kAlmostZero) {
        // Opposite directions: any axis across them will do.
        axis = glm::cross(from, std::abs(from.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0));
    }
    return glm::angleAxis(angle * Share(t), glm::normalize(axis)) * from;
}

bool Across(const glm::vec3& hint, const glm::vec3& dir) {
    const float len = glm::length(hint);
    return len > 1e-6f && std::abs(glm::dot(glm::normalize(dir), hint / len)) < 0.9999f;
}

// Heading about the vertical, degrees.
float FlatAngle(const glm::vec3& forward) {
    return glm::degrees(std::atan2(forward.x, forward.z));
}

// The signed difference b - a of two headings, in -180..180 degrees.
float DeltaAngle(float a, float b) {
    float d = std::fmod(b - a, 360.0f);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}
}  // namespace

IC_REGISTER(CameraController, t) {
    t.Field("cam", &CameraController::cam);
    t.Field("playerController", &CameraController::playerController);
    t.Field("target", &CameraController::target);
    t.Field("updateType", &CameraController::updateType);
    t.Field("moveSpeed", &CameraController::moveSpeed);
    t.Field("turnSpeed", &CameraController::turnSpeed);
    t.Field("rollSpeed", &CameraController::rollSpeed);
    t.Field("followTilt", &CameraController::followTilt);
    t.Field("followVelocity", &CameraController::followVelocity);
    t.Field("targetVelocityLowerLimit", &CameraController::targetVelocityLowerLimit);
    t.Field("spinTurnLimit", &CameraController::spinTurnLimit);
    t.Field("smoothTurnTime", &CameraController::smoothTurnTime);
    t.State("rollUp", &CameraController::rollUp);
    t.State("currentTurnAmount", &CameraController::currentTurnAmount);
    t.Op("PlayerDied", &CameraController::PlayerDied);
    t.Op("DoFollow", &CameraController::DoFollow);
    t.Op("FollowTarget", &CameraController::FollowTarget);
}

engine::SceneObject& CameraController::Pivot() const {
    return object().Child(0);
}

void CameraController::PlayerDied() {
    cam->fieldOfView = kDeathFieldOfView;
}

void CameraController::DoFollow(bool follow) {
    moveSpeed = follow ? kFollowMoveSpeed : 0;
}

void CameraController::LateUpdate() {
    if (updateType == UpdateType::LateUpdate) FollowTarget(world().time().DeltaTime());
}

void CameraController::FixedUpdate() {
    if (updateType == UpdateType::FixedUpdate) FollowTarget(world().time().FixedDeltaTime());
}

glm::vec3 CameraController::DefaultFacing(const engine::Transform& t, float deltaTime) {
    const glm::vec3 position = t.Position();
    const glm::vec3 forward = t.Forward();
    const glm::vec3 velocity =
        tracking_ ? (position - lastTargetPosition_) / deltaTime : glm::vec3(0);
    const float heading = FlatAngle(forward);
    glm::vec3 facing = forward;
    float wanted = 1;
    if (followVelocity) {
        if (glm::length(velocity) > targetVelocityLowerLimit)
            facing = glm::normalize(velocity);
        else
            wanted = 0;
    } else if (spinTurnLimit > 0 && tracking_) {
        const float spin = std::abs(DeltaAngle(lastFlatAngle_, heading)) / deltaTime;
        wanted = Share((spinTurnLimit - spin) / (spinTurnLimit * (1 - kSpinEaseStart)));
    }
    if (smoothTurnTime > 0)
        currentTurnAmount += (wanted - currentTurnAmount) * Share(deltaTime / smoothTurnTime);
    else
        currentTurnAmount = wanted;
    lastTargetPosition_ = position;
    lastFlatAngle_ = heading;
    tracking_ = true;
    return facing;
}

glm::vec3 CameraController::EnemyFacing(const glm::vec3& from, const glm::vec3& fallback) {
    EnemyRegistry* registry = EnemyRegistry::Instance.get();
    if (!registry) return fallback;
    registry->GetAllCurrentEnemies(enemies_);
    if (enemies_.empty()) return fallback;
    // A listed enemy that is gone adds nothing but still counts, as the list says it is there.
    glm::vec3 sum(0);
    for (const EnemyBehaviour* e : enemies_)
        if (e) sum += e->transform().Position();
    const glm::vec3 toward = sum / static_cast<float>(enemies_.size()) - from;
    if (glm::dot(toward, toward) < kAlmostZero) return fallback;
    return glm::normalize(toward);
}

void CameraController::FollowTarget(float deltaTime) {
    engine::SceneObject* followed = target.get();
    if (!(deltaTime > 0) || !followed) return;
    engine::Transform& rig = transform();
    const engine::Transform& t = followed->transform();
    const glm::vec3 targetPosition = t.Position();
    // The target's own facing, or its heading while velocity following; sets the turn amount too.
    glm::vec3 facing = DefaultFacing(t, deltaTime);
    // The rig closes on the target by a share of the way each step.
    const glm::vec3 position = rig.Position();
    rig.SetPosition(position + (targetPosition - position) * Share(moveSpeed * deltaTime));
    // Without tilt the rig looks level; straight up or down it keeps its own forward.
    if (!followTilt) {
        facing.y = 0;
        if (glm::dot(facing, facing) < kAlmostZero) facing = rig.Forward();
    }
    // The middle of the listed enemies, seen from the target.
    const glm::vec3 enemyFacing = EnemyFacing(targetPosition, facing);
    // The fight wins; the run between covers looks ahead, and a dead player looks at the ground.
    glm::vec3 look = enemyFacing;
    if (const PlayerController* player = playerController.get();
        player && player->playerState == IsSwitching)
        look = facing;
    if (Utils::playerIsDead) look = -t.Up();
    // Looking along the roll-up direction (straight down with up world up) leaves the roll
    // open: keep the rig's own up, or its forward, so the picture does not spin.
    glm::vec3 up = rollUp;
    if (!Across(up, look)) up = rig.Up();
    if (!Across(up, look)) up = rig.Forward();
    const glm::quat wanted = engine::Transform::LookRotation(look, up);
    // The roll-up direction eases towards the target's up, or world up under velocity following.
    if (rollSpeed > 0)
        rollUp = SlerpDirection(rollUp, followVelocity ? kWorldUp : t.Up(), rollSpeed * deltaTime);
    else
        rollUp = kWorldUp;
    // The turn eases by the turn amount, so fast spins turn the rig slower.
    rig.SetRotation(
        glm::slerp(rig.Rotation(), wanted, Share(turnSpeed * currentTurnAmount * deltaTime)));
}
