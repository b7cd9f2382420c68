#pragma once
// The soldier's brain, on the root of each enemy next to its EnemyHealth, EnemyWeaponBehaviour,
// capsule collider, physics body and path mover. No perception: by its type the enemy fights
// where it stands, runs to cover first, or fights and moves on after 10 s; then it alternates
// for ever between standing up to fire a burst at the player and crouching in cover, until it
// dies and falls as a ragdoll. All timing is scene data, the path's waypoint events and the
// constants here.
//
// The root's transform is the enemy's position. Scene data wires OnEnemyDeath to the level's kill
// count, the kill sign and the sound cue.
#include <cstdint>

#include <glm/gtc/quaternion.hpp>

#include "enemies/enemy_type.h"
#include "engine/motion/animator.h"
#include "engine/motion/path.h"
#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"

class EnemyHealth;
class EnemyWeaponBehaviour;

class EnemyBehaviour : public engine::Behaviour {
    IC_BEHAVIOUR(EnemyBehaviour)
public:
    EnemyType enemyType = EnemyType::Static;
    // The animated model (a child of the root): flags "Run", "Crouch", "Stand", trigger "Shoot".
    engine::Ref<engine::Animator> enemyWithAnims;
    engine::Ref<engine::SceneObject> aimTarget;  // where the player's aim assist aims
    float waitBeforeShots = 1;                   // seconds from standing up to the first shot
    float waitBetweenShots = 1;                  // seconds after each shot of a burst
    int32_t noOfShotsPerStand = 1;
    float coverDuration = 5;        // seconds crouched between bursts
    float waitBeforeCover = 1;      // seconds after the last shot's wait before crouching
    float modelRotationY = 14.88f;  // degrees the model turns at each stand-up, about its own up
    engine::Ref<engine::SceneObject> player;  // faced while standing
    bool onboard = false;                     // riding boardedVehicle
    engine::Ref<engine::SceneObject> boardedVehicle;
    bool isBoss = false;             // stays vulnerable while crouched
    engine::EventHook OnEnemySpawn;  // every activation
    engine::EventHook OnEnemyDeath;  // once, at death
    bool isReady = false;            // releases the initial wait; only scene data sets it

    // Run-time state.
    bool isShooting = false;  // from stand-up until crouching again
    engine::Ref<EnemyHealth> enemyHealth;
    engine::Ref<EnemyWeaponBehaviour> enemyWeaponBehaviour;
    engine::Ref<engine::PathMover> spMove;
    bool rotateToward = false;  // face the player every frame
    glm::quat initialRotation{1, 0, 0, 0};
    glm::quat modelInitialRotation{1, 0, 0, 0};

    // Starts the spawn sequence again (a running loop goes on beside it).
    void StartBehaviour();
    // Logs "Attack Started", resets the rotation and starts a burst.
    void StartAttack();
    // Stops every sequence of the enemy, pauses its path mover, then StartAttack. Path events
    // call it at cover points.
    void TakeCover();
    // After `seconds` of game time, leaves for the next cover along the path.
    void ChangeCoverAfter(float seconds);
    // Turns the root to look at the player.
    void RotateTowardTarget();
    // Root and model back to their rotations of the first frame.
    void ResetRotation();
    // Falls as a ragdoll pushed up by `force` and is removed 3 s later.
    void OnDeath(float force);
    // Limbs loose under gravity (true) or held kinematic and frozen (false).
    void RagdollStatus(bool enabled);

    void OnEnable() override;
    void Start() override;
    void Update() override;

private:
    void ChangeCover();
    engine::Animator& Anims() const;
    EnemyHealth& Health() const;
    engine::Task Spawn();
    engine::Task InitialWait();
    engine::Task Attack();
    engine::Task ShootOnce();
    engine::Task Cover();
    engine::Task Move();
    engine::Task ChangeCoverTimer(float seconds);
};
