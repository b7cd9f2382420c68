#include "enemies/enemy_behaviour.h"

#include <string>
#include <vector>

#include "enemies/enemy_health.h"
#include "enemies/enemy_registry.h"
#include "enemies/enemy_weapon_behaviour.h"
#include "engine/physics/physics.h"
#include "engine/scene/log.h"
#include "engine/scene/required.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace {
// A FullDynamic enemy fights this long where it stands before it leaves for its next cover.
constexpr float kFullDynamicChangeCoverAfter = 10;
// The move sequence lets the path mover take the enemy a moment before it plays the run.
constexpr double kRunDelay = 0.01;
// The ragdoll's push at death is this much more than the force it is given.
constexpr float kDeathForceFactor = 1.2f;
// The body is removed this long after death, seconds.
constexpr double kRemoveAfterDeath = 3;
}  // namespace

IC_REGISTER(EnemyBehaviour, t) {
    t.Field("enemyType", &EnemyBehaviour::enemyType);
    t.Field("enemyWithAnims", &EnemyBehaviour::enemyWithAnims);
    t.Field("aimTarget", &EnemyBehaviour::aimTarget);
    t.Field("waitBeforeShots", &EnemyBehaviour::waitBeforeShots);
    t.Field("waitBetweenShots", &EnemyBehaviour::waitBetweenShots);
    t.Field("noOfShotsPerStand", &EnemyBehaviour::noOfShotsPerStand);
    t.Field("coverDuration", &EnemyBehaviour::coverDuration);
    t.Field("waitBeforeCover", &EnemyBehaviour::waitBeforeCover);
    t.Field("modelRotationY", &EnemyBehaviour::modelRotationY);
    t.Field("player", &EnemyBehaviour::player);
    t.Field("onboard", &EnemyBehaviour::onboard);
    t.Field("boardedVehicle", &EnemyBehaviour::boardedVehicle);
    t.Field("isBoss", &EnemyBehaviour::isBoss);
    t.Field("OnEnemySpawn", &EnemyBehaviour::OnEnemySpawn);
    t.Field("OnEnemyDeath", &EnemyBehaviour::OnEnemyDeath);
    t.Field("isReady", &EnemyBehaviour::isReady);
    t.State("isShooting", &EnemyBehaviour::isShooting);
    t.State("rotateToward", &EnemyBehaviour::rotateToward);
    t.Op("StartBehaviour", &EnemyBehaviour::StartBehaviour);
    t.Op("StartAttack", &EnemyBehaviour::StartAttack);
    t.Op("TakeCover", &EnemyBehaviour::TakeCover);
    t.Op("ChangeCoverAfter", &EnemyBehaviour::ChangeCoverAfter);
    t.Op("RotateTowardTarget", &EnemyBehaviour::RotateTowardTarget);
    t.Op("ResetRotation", &EnemyBehaviour::ResetRotation);
    t.Op("OnDeath", &EnemyBehaviour::OnDeath);
    t.Op("RagdollStatus", &EnemyBehaviour::RagdollStatus);
}

engine::Animator& EnemyBehaviour::Anims() const {
    return engine::Required(enemyWithAnims, "enemyWithAnims");
}

EnemyHealth& EnemyBehaviour::Health() const {
    return engine::Required(enemyHealth, "enemyHealth (an EnemyHealth on the enemy's object)");
}

void EnemyBehaviour::OnEnable() {
    engine::Required(EnemyRegistry::Instance, "EnemyRegistry.Instance").RegisterEnemy(this);
    OnEnemySpawn.Invoke();
}

void EnemyBehaviour::Start() {
    enemyWeaponBehaviour = object().Get<EnemyWeaponBehaviour>();
    enemyHealth = object().Get<EnemyHealth>();
    spMove = object().Get<engine::PathMover>();
    // ResetRotation returns to the rotations kept here, so they must be taken before Spawn is
    // started, which may reset and turn the enemy.
    initialRotation = transform().Rotation();
    if (enemyWithAnims) modelInitialRotation = enemyWithAnims->transform().Rotation();
    // Faults of the per-frame work are told once here rather than every frame.
    if (!player)
        engine::Log::Error("EnemyBehaviour on \"" + object().Path() +
                           "\": player is not set; the enemy faces nobody");
    StartSequence(Spawn());
    RagdollStatus(false);
}

void EnemyBehaviour::Update() {
    const EnemyHealth* health = enemyHealth.get();
    // An enemy without an EnemyHealth counts as alive here and goes on turning.
    if (rotateToward && !(health && health->isDead) && player) RotateTowardTarget();
    if (onboard && boardedVehicle) transform().SetPosition(boardedVehicle->transform().Position());
}

void EnemyBehaviour::StartBehaviour() {
    StartSequence(Spawn());
}

void EnemyBehaviour::StartAttack() {
    engine::Log::Info("Attack Started");
    ResetRotation();
    StartSequence(Attack());
}

void EnemyBehaviour::TakeCover() {
    // Stopping everything first keeps a Move still in its short delay from setting Run again, and
    // also drops a pending change of cover. Despite the name, the enemy then stands and shoots; it
    // crouches only after the burst.
    StopAllSequences();
    engine::Required(spMove, "spMove (a path mover on the enemy's object)").Pause();
    StartAttack();
}

void EnemyBehaviour::ChangeCoverAfter(float seconds) {
    StartSequence(ChangeCoverTimer(seconds));
}

void EnemyBehaviour::ChangeCover() {
    StopAllSequences();
    engine::Required(spMove, "spMove (a path mover on the enemy's object)").Resume();
    StartSequence(Move());
}

void EnemyBehaviour::RotateTowardTarget() {
    const glm::vec3 target = engine::Required(player, "player").transform().Position();
    transform().LookAt(target, transform().Up());
}

void EnemyBehaviour::ResetRotation() {
    engine::Animator& model = Anims();
    transform().SetRotation(initialRotation);
    // The model comes second: if it hangs below the enemy's object, turning that object has just
    // turned the model as well.
    model.transform().SetRotation(modelInitialRotation);
}

engine::Task EnemyBehaviour::Spawn() {
    if (enemyType == EnemyType::Static) {
        co_await InitialWait();
        ResetRotation();
        StartSequence(Attack());
    } else if (enemyType == EnemyType::HalfDynamic) {
        // This type does not wait for isReady. It sets off at once and does not shoot until
        // TakeCover or StartAttack is called.
        ResetRotation();
        StartSequence(Move());
    } else if (enemyType == EnemyType::FullDynamic) {
        co_await InitialWait();
        ResetRotation();
        // The timer runs beside the attack and cuts it off wherever it stands after 10 seconds, in
        // mid-burst or in cover.
        ChangeCoverAfter(kFullDynamicChangeCoverAfter);
        StartSequence(Attack());
    } else {
        engine::Log::Error("EnemyBehaviour on \"" + object().Path() + "\": enemyType " +
                           std::to_string(static_cast<int32_t>(enemyType)) +
                           " is none of Static (0), HalfDynamic (1), FullDynamic (2); the enemy "
                           "does not enter the fight");
    }
}

engine::Task EnemyBehaviour::InitialWait() {
    while (!isReady) co_await engine::NextFrame{};
}

engine::Task EnemyBehaviour::Attack() {
    // 1. Stand up, face the player.
    int32_t c = 0;
    Health().UpdateHealthBarPos(false);
    engine::Animator& anims = Anims();
    anims.SetBool("Run", false);
    anims.SetBool("Crouch", false);
    anims.SetBool("Stand", true);
    rotateToward = true;
    isShooting = true;
    engine::Transform& model = anims.transform();
    // The turn is added to the model's current rotation, so each way into Attack has to call
    // ResetRotation first. Without it a modelRotationY of 30 would give 30 degrees on the first
    // stand and 60 on the second.
    model.SetLocalRotation(model.LocalRotation() *
                           glm::angleAxis(glm::radians(modelRotationY), glm::vec3(0, 1, 0)));
    co_await engine::WaitSeconds(waitBeforeShots);
    // 2. The burst.
    while (c < noOfShotsPerStand) {
        StartSequence(ShootOnce());
        ++c;
        // The last shot is followed by this wait too. With waits of 1 before the shots, 0.5
        // between and 1 before cover, three shots fall at about 1, 1.5 and 2 seconds, and the
        // enemy goes down at 3.5.
        co_await engine::WaitSeconds(waitBetweenShots);
    }
    co_await engine::WaitSeconds(waitBeforeCover);
    // 3. Down into cover.
    engine::Animator& down = Anims();
    down.SetBool("Stand", false);
    down.SetBool("Crouch", true);
    rotateToward = false;
    isShooting = false;
    StartSequence(Cover());
}

engine::Task EnemyBehaviour::ShootOnce() {
    Anims().SetTrigger("Shoot");
    engine::Required(enemyWeaponBehaviour,
                     "enemyWeaponBehaviour (an EnemyWeaponBehaviour on the enemy's object)")
        .Shoot();
    co_await engine::NextFrame{};
}

engine::Task EnemyBehaviour::Cover() {
    // Crouched, and so out of reach unless a boss.
    ResetRotation();
    Health().UpdateHealthBarPos(true);
    Anims().SetBool("Crouch", true);
    co_await engine::WaitSeconds(coverDuration);
    // Up again to attack once the cover time is over.
    StartSequence(Attack());
}

engine::Task EnemyBehaviour::Move() {
    co_await engine::WaitSeconds(kRunDelay);
    engine::Animator& anims = Anims();
    anims.SetBool("Run", true);
    anims.SetBool("Crouch", false);
    anims.SetBool("Stand", false);
    // Otherwise Update would keep turning the running enemy to the player.
    rotateToward = false;
}

engine::Task EnemyBehaviour::ChangeCoverTimer(float seconds) {
    co_await engine::WaitSeconds(seconds);
    // ChangeCover stops all sequences, this timer among them, so it has to stay the last step.
    ChangeCover();
}

void EnemyBehaviour::OnDeath(float force) {
    // No more sequences: a dead soldier neither shoots nor moves.
    StopAllSequences();
    OnEnemyDeath.Invoke();
    // The body no longer stands in the way of shots; the limbs take over.
    Anims().SetEnabled(false);
    if (auto* capsule = object().Get<engine::CapsuleCollider>())
        capsule->SetEnabled(false);
    else
        engine::Log::Warn("EnemyBehaviour on \"" + object().Path() +
                          "\": the enemy has no capsule collider to switch off");
    // The limbs go limp and fall under gravity.
    RagdollStatus(true);
    // A push through one physics step, not a kick: the root stays put, the limbs fly up.
    const glm::vec3 push = transform().Up() * (force * kDeathForceFactor);
    std::vector<engine::Rigidbody*> bodies;
    object().GetAllInChildren(bodies, true);
    for (engine::Rigidbody* body : bodies) body->AddForce(push);
    // The body is removed once it has had time to fall.
    world().Destroy(&object(), kRemoveAfterDeath);
}

// Switches the limbs between two states. With false they are kinematic, weightless and frozen,
// which leaves the pose to the animator; with true they are free to fall. The loop may reach the
// enemy's own body too, so that one is made kinematic again afterwards.
void EnemyBehaviour::RagdollStatus(bool enabled) {
    std::vector<engine::Rigidbody*> bodies;
    object().GetAllInChildren(bodies, true);
    for (engine::Rigidbody* body : bodies) {
        body->isKinematic = !enabled;
        body->useGravity = enabled;
        body->constraints =
            enabled ? engine::RigidbodyConstraints::None : engine::RigidbodyConstraints::FreezeAll;
    }
    // Only the limbs fall: the root stays where the enemy died.
    if (enabled)
        if (auto* own = object().Get<engine::Rigidbody>()) own->isKinematic = true;
}
