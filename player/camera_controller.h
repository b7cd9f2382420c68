#pragma once
// The camera rig: the root eases towards the player and turns to face what the fight needs, its
// first child is the pivot that the level pitches per patch, and the camera sits below the pivot.
// In cover the rig faces the enemies (their mean position, not flattened, so it tilts towards a
// sniper on a roof), while running between covers it faces the way the player runs, and once the
// player is dead it looks straight down onto the body.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/registry.h"
#include "engine/scene/view.h"

class EnemyBehaviour;
class PlayerController;

class CameraController : public engine::Behaviour {
    IC_BEHAVIOUR(CameraController)
public:
    // When the follow step runs: each physics step, each frame after the updates, or only when
    // FollowTarget is called.
    enum class UpdateType : int32_t { FixedUpdate = 0, LateUpdate = 1, ManualUpdate = 2 };

    engine::Ref<engine::Camera> cam;                 // the rig's camera
    engine::Ref<PlayerController> playerController;  // whose state picks the facing rule
    engine::Ref<engine::SceneObject> target;         // the followed object (the player)
    UpdateType updateType = UpdateType::LateUpdate;
    float moveSpeed = 3;     // position easing, share of the gap per second
    float turnSpeed = 1;     // turn easing, share of the turn per second
    float rollSpeed = 0.2f;  // how fast the rig's up follows the target's up, share per second
    bool followTilt = true;  // false: the default facing is flattened to the horizontal
    // Face the way the target moves rather than the way it looks, once it moves faster than
    // targetVelocityLowerLimit (world units per second); slower, the rig stops turning.
    bool followVelocity = false;
    float targetVelocityLowerLimit = 4;
    // A target spinning faster than this (degrees per second about the vertical) holds the turn,
    // so the rig does not whip round when the player turns on the spot; 0 switches it off.
    float spinTurnLimit = 90;
    float smoothTurnTime = 0.2f;  // seconds for the turn amount to settle after a change

    glm::vec3 rollUp{0, 1, 0};    // the rig's current up direction
    float currentTurnAmount = 1;  // 0..1, how much of turnSpeed the rig uses now

    // The pivot the level pitches: the rig's first child.
    engine::SceneObject& Pivot() const;
    // Narrows the rig's camera to 30 degrees of field of view.
    void PlayerDied();
    // Follows the target's position again (true) or stops there and only turns (false).
    void DoFollow(bool follow);
    // One follow step of `deltaTime` seconds; nothing without a target or time.
    void FollowTarget(float deltaTime);

    void LateUpdate() override;
    void FixedUpdate() override;

private:
    // Sets currentTurnAmount from the target's motion and returns the default facing.
    glm::vec3 DefaultFacing(const engine::Transform& t, float deltaTime);
    // The mean position of the listed enemies seen from `from`, or `fallback` without any.
    glm::vec3 EnemyFacing(const glm::vec3& from, const glm::vec3& fallback);

    std::vector<EnemyBehaviour*> enemies_;  // the registry's snapshot, reused every step
    glm::vec3 lastTargetPosition_{0};
    float lastFlatAngle_ = 0;  // the target's heading at the last step, degrees
    bool tracking_ = false;    // the two above hold the last step's values
};
