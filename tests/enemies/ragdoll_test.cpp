#include <gtest/gtest.h>

#include <algorithm>

#include "enemies/enemy_weapon_behaviour.h"
#include "enemy_fixture.h"
#include "engine/physics/physics.h"
#include "gun_fixture.h"

namespace {

using enemy_test::EnemyTest;
using enemy_test::Soldier;

// A soldier with a body: a kinematic capsule root and an arm held out sideways on a joint at its
// shoulder, kinematic in the template as the ragdoll expects. The arm weighs 4 kg, so the push of
// death (7.2 kg·units/s) swings it up but not over the top.
class RagdollTest : public EnemyTest {
protected:
    RagdollTest() {
        soldier = MakeSoldier("Soldier", EnemyType::Static, {0, 0, 10});
        soldier.brain->isReady = true;
        capsule = soldier.root->AddBehaviour<engine::CapsuleCollider>();
        capsule->center = {0, 1, 0};
        rootBody = soldier.root->AddBehaviour<engine::Rigidbody>();
        rootBody->isKinematic = true;
        engine::SceneObject* arm = world.CreateObject("Arm", soldier.root);
        arm->transform().SetLocalPosition({0.8f, 1.4f, 0});
        arm->AddBehaviour<engine::BoxCollider>()->size = {0.6f, 0.15f, 0.15f};
        armBody = arm->AddBehaviour<engine::Rigidbody>();
        armBody->isKinematic = true;
        armBody->mass = 4;
        auto* shoulder = arm->AddBehaviour<engine::CharacterJoint>();
        shoulder->connectedBody = rootBody;
        shoulder->anchor = {-0.3f, 0, 0};
        soldier.Activate();
    }
    glm::vec3 ArmAt() const { return armBody->transform().Position(); }

    Soldier soldier;
    engine::CapsuleCollider* capsule = nullptr;
    engine::Rigidbody* rootBody = nullptr;
    engine::Rigidbody* armBody = nullptr;
};

TEST_F(RagdollTest, HeldUntilDeathThenTheLimbsFallWhileTheRootStays) {
    Frames(1);
    for (const engine::Rigidbody* body : {rootBody, armBody}) {
        EXPECT_TRUE(body->isKinematic);
        EXPECT_FALSE(body->useGravity);
        EXPECT_EQ(body->constraints, engine::RigidbodyConstraints::FreezeAll);
    }
    const glm::vec3 armStart = ArmAt();
    Run(1);
    EXPECT_EQ(ArmAt(), armStart);

    StartHud();
    soldier.health->TakeDamage(1000);
    EXPECT_FALSE(armBody->isKinematic);
    EXPECT_TRUE(armBody->useGravity);
    EXPECT_EQ(armBody->constraints, engine::RigidbodyConstraints::None);
    EXPECT_TRUE(rootBody->isKinematic);
    EXPECT_FALSE(capsule->Enabled());
    EXPECT_FALSE(soldier.anims->Enabled());

    // The push of one step throws the arm up about its shoulder; then it falls and hangs.
    float highest = armStart.y;
    for (int i = 0; i < 30; ++i) {
        Frames(1);
        highest = std::max(highest, ArmAt().y);
    }
    EXPECT_GT(highest, armStart.y + 0.1f);
    float lowest = armStart.y;
    for (int i = 0; i < 120; ++i) {
        Frames(1);
        lowest = std::min(lowest, ArmAt().y);
    }
    EXPECT_LT(lowest, armStart.y - 0.2f);
    EXPECT_EQ(soldier.root->transform().Position(), glm::vec3(0, 0, 10));
}

TEST_F(RagdollTest, ThePushIsAForceForOneStepNotAnImpulse) {
    Frames(1);
    StartHud();
    soldier.health->TakeDamage(1000);
    // 300 x 1.2 newtons on 4 kg through one 0.02 s step: 1.8 units/s, not 90.
    float fastest = 0;
    for (int i = 0; i < 6; ++i) {
        Frames(1);
        fastest = std::max(fastest, glm::length(armBody->velocity));
    }
    EXPECT_GT(fastest, 1.0f);
    EXPECT_LT(fastest, 2.5f);
}

class DroppedGunTest : public enemy_test::GunTest {};

TEST_F(DroppedGunTest, FallsTossedAlongTheSoldiersUpAndSpunAboutItsRight) {
    engine::SceneObject* soldier = world.CreateObject("Soldier");
    // A soldier leaning over: its up and right are not the world's.
    soldier->transform().SetRotation(glm::angleAxis(glm::radians(20.0f), glm::vec3(0, 0, 1)) *
                                     glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    engine::SceneObject* gun = world.CreateObject("Rifle", soldier);
    gun->transform().SetLocalPosition({0.3f, 1.2f, 0.4f});
    auto* box = gun->AddBehaviour<engine::BoxCollider>();
    box->isTrigger = true;
    box->size = {0.1f, 0.2f, 0.8f};
    auto* body = gun->AddBehaviour<engine::Rigidbody>();
    body->isKinematic = true;
    auto* rifle = soldier->AddBehaviour<EnemyWeaponBehaviour>();
    rifle->weapon = gun;
    Frames(2);
    const glm::vec3 start = gun->transform().Position();

    rifle->OnDeath();
    EXPECT_FALSE(box->isTrigger);
    EXPECT_FALSE(body->isKinematic);
    Frames(2);  // the first physics step
    const glm::vec3 up = soldier->transform().Up(), right = soldier->transform().Right();
    EXPECT_GT(glm::dot(glm::normalize(body->velocity), up), 0.99f);
    EXPECT_NEAR(glm::length(body->velocity), 5, 0.5f);
    EXPECT_GT(glm::dot(glm::normalize(body->angularVelocity), right), 0.99f);
    Run(2);
    EXPECT_LT(gun->transform().Position().y, start.y - 1);
}

// The rifle of the soldier template (3.5 kg, a long thin box) dropped over solid ground: it tumbles
// down and settles beside its owner instead of spinning off into the sky.
TEST_F(DroppedGunTest, ComesToRestOnTheGroundBesideItsOwner) {
    engine::SceneObject* ground = world.CreateObject("Ground");
    ground->transform().SetPosition({0, -0.5f, 0});
    ground->AddBehaviour<engine::BoxCollider>()->size = {30, 1, 30};
    engine::SceneObject* soldier = world.CreateObject("Soldier");
    soldier->transform().SetRotation(glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0)));
    engine::SceneObject* gun = world.CreateObject("Rifle", soldier);
    gun->transform().SetLocalPosition({0.1f, 1.35f, 0.34f});
    auto* box = gun->AddBehaviour<engine::BoxCollider>();
    box->isTrigger = true;
    box->size = {0.06f, 0.12f, 0.8f};
    auto* body = gun->AddBehaviour<engine::Rigidbody>();
    body->isKinematic = true;
    body->mass = 3.5f;
    auto* rifle = soldier->AddBehaviour<EnemyWeaponBehaviour>();
    rifle->weapon = gun;
    Frames(2);

    rifle->OnDeath();
    float highest = 0;
    for (int i = 0; i < 150; ++i) {
        Frames(1);
        highest = std::max(highest, gun->transform().Position().y);
    }
    const glm::vec3 rest = gun->transform().Position();
    EXPECT_LT(highest, 2.5f);
    EXPECT_LT(glm::length(glm::vec2(rest.x, rest.z)), 2.0f);
    EXPECT_NEAR(rest.y, 0, 0.15f);
    EXPECT_LT(glm::length(body->velocity), 0.1f);
}

}  // namespace
