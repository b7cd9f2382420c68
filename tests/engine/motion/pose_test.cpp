// Figures posed from their animator: cross-fades, turns about the joints, recoil kicks, aims
// after the pose and the hand IK solved on top of it, and the hand-over to the ragdoll.
#include "engine/motion/pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/motion/animator.h"
#include "engine/motion/ik.h"
#include "engine/physics/physics.h"
#include "engine/scene/transform.h"
#include "engine/scene/view.h"
#include "support/angles.h"
#include "support/world_fixture.h"

namespace {

using engine::PoseDriver;
using engine::SceneObject;

using testing_support::AngleDeg;

engine::LimbPose Turned(const std::string& limb, glm::vec3 rotation, glm::vec3 offset = {}) {
    engine::LimbPose p;
    p.limb = limb;
    p.rotation = rotation;
    p.offset = offset;
    return p;
}

// A body with hips and one arm hanging from its shoulder (the arm turns about its top).
class PoseTest : public testing_support::WorldTest {
protected:
    PoseTest() {
        body = world.CreateObject("Body");
        anims = body->AddBehaviour<engine::Animator>();
        hips = world.CreateObject("Hips", body);
        hips->transform().SetLocalPosition({0, 1, 0});
        arm = world.CreateObject("Arm", hips);
        arm->transform().SetLocalPosition({0.3f, 0.2f, 0});
        driver = body->AddBehaviour<PoseDriver>();
        driver->blendTime = 0.2f;
        driver->limbs = {Limb("Hips", hips), Limb("Arm", arm, {0, 0.25f, 0})};
    }
    static engine::PoseLimb Limb(const std::string& name, SceneObject* bone, glm::vec3 pivot = {}) {
        engine::PoseLimb l;
        l.name = name;
        l.bone = bone;
        l.pivot = pivot;
        return l;
    }
    glm::vec3 Shoulder() const { return arm->transform().TransformPoint({0, 0.25f, 0}); }
    glm::vec3 ArmDown() const { return arm->transform().Rotation() * glm::vec3(0, -1, 0); }

    SceneObject *body, *hips, *arm;
    engine::Animator* anims;
    PoseDriver* driver;
};

TEST_F(PoseTest, ACrossFadeIsHalfWayAtHalfTheBlendAndThereAfterIt) {
    engine::Pose raise;
    raise.name = "Raise";
    raise.flag = "Up";
    raise.limbs = {Turned("Arm", {-90, 0, 0}), Turned("Hips", {}, {0, -0.4f, 0})};
    engine::Pose rest;
    rest.name = "Rest";
    driver->poses = {raise, rest};
    Frames(2);
    EXPECT_EQ(driver->CurrentPoseName(), "Rest");
    const glm::vec3 shoulder = Shoulder();

    // 12 frames of 1/60 s make the 0.2 s blend; the turn and the shift move together, and back.
    struct Step {
        bool up;
        int frames;
        float armDeg, hipsY;
    };
    const Step steps[] = {{true, 6, 45, 0.8f},
                          {true, 6, 90, 0.6f},
                          {true, 30, 90, 0.6f},
                          {false, 6, 45, 0.8f},
                          {false, 6, 0, 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.up ? "up" : "down") + " " + std::to_string(s.armDeg));
        anims->SetBool("Up", s.up);
        Frames(s.frames);
        EXPECT_NEAR(AngleDeg(ArmDown(), {0, -1, 0}), s.armDeg, 0.5f);
        EXPECT_NEAR(hips->transform().Position().y, s.hipsY, 1e-4f);
        // Turned about its shoulder, which moved only with the hips.
        EXPECT_LT(glm::length(Shoulder() - (shoulder + glm::vec3(0, s.hipsY - 1, 0))), 1e-4f);
    }
    EXPECT_EQ(driver->BlendWeight(), 1);
}

TEST_F(PoseTest, ACycleSwingsAndATriggerKicksThenSettles) {
    engine::Pose run;
    run.name = "Run";
    run.flag = "Run";
    run.cycle = 2;
    engine::LimbPose swing = Turned("Arm", {});
    swing.swing = {30, 0, 0};
    run.limbs = {swing};
    engine::Pose stand;
    stand.name = "Stand";
    driver->poses = {run, stand};
    driver->kick.trigger = "Shoot";
    driver->kick.time = 0.1f;
    driver->kick.limbs = {Turned("Arm", {-20, 0, 0})};
    driver->blendTime = 0;
    anims->SetBool("Run", true);
    float least = 1e9f, most = -1e9f;
    for (int i = 0; i < 30; ++i) {  // one cycle
        Frames(1);
        const float forward = ArmDown().z;  // the hand's way forward
        least = std::min(least, forward);
        most = std::max(most, forward);
    }
    EXPECT_NEAR(most, std::sin(glm::radians(30.0f)), 0.01f);
    EXPECT_NEAR(least, -std::sin(glm::radians(30.0f)), 0.01f);

    anims->SetBool("Run", false);
    Frames(1);
    EXPECT_NEAR(AngleDeg(ArmDown(), {0, -1, 0}), 0, 1e-3f);
    anims->SetTrigger("Shoot");
    Frames(1);
    EXPECT_NEAR(AngleDeg(ArmDown(), {0, -1, 0}), 20, 0.1f);
    Frames(3);
    EXPECT_NEAR(AngleDeg(ArmDown(), {0, -1, 0}), 20 * (1 - 3.0f / 6), 0.5f);
    Frames(3);
    EXPECT_NEAR(AngleDeg(ArmDown(), {0, -1, 0}), 0, 1e-3f);
}

// Frame steps of 1/50 s sum a hair short of 0.2 s and 0.1 s: the blend is whole and the kick over
// on the frames that reach those spans, not one frame later.
TEST_F(PoseTest, BlendAndKickEndOnTheFrameThatReachesThemAtCommonFrameRates) {
    engine::Pose raise;
    raise.flag = "Up";
    raise.limbs = {Turned("Arm", {-90, 0, 0})};
    engine::Pose rest;
    driver->poses = {raise, rest};
    driver->kick.trigger = "Shoot";
    driver->kick.time = 0.1f;
    driver->kick.limbs = {Turned("Arm", {-20, 0, 0})};
    Frames(2);
    for (const int rate : {50, 60}) {
        SCOPED_TRACE(rate);
        const double step = 1.0 / rate;
        anims->SetBool("Up", !anims->GetBool("Up"));
        const int blendFrames = rate / 5;  // 0.2 s
        for (int f = 1; f < blendFrames; ++f) {
            world.Frame(step);
            ASSERT_LT(driver->BlendWeight(), 1) << "frame " << f;
        }
        world.Frame(step);
        EXPECT_EQ(driver->BlendWeight(), 1);
        const glm::quat posed = arm->transform().LocalRotation();

        // The kick's first frame is at full weight; 0.1 s later it has run down.
        anims->SetTrigger("Shoot");
        for (int f = 1; f <= rate / 10; ++f) {
            world.Frame(step);
            ASSERT_NE(arm->transform().LocalRotation(), posed) << "frame " << f;
        }
        world.Frame(step);
        EXPECT_EQ(arm->transform().LocalRotation(), posed) << "the kick is over";
    }
}

TEST_F(PoseTest, AnAimPointsTheArmAtTheTargetByThePosesAimWeight) {
    SceneObject* target = world.CreateObject("Target");
    driver->aimTarget = target;
    engine::PoseAim aim;
    aim.limb = "Arm";
    aim.axis = {0, -1, 0};
    driver->aims = {aim};
    engine::Pose aiming;
    aiming.flag = "Aim";
    aiming.aim = 1;
    aiming.limbs = {Turned("Arm", {-60, 0, 0})};  // roughly there; the aim does the rest
    engine::Pose rest;
    driver->poses = {aiming, rest};
    anims->SetBool("Aim", true);
    const glm::vec3 places[] = {{0, 1.5f, 10}, {4, 3, 6}, {-3, 0.2f, 2}, {0.3f, 0.2f, -5}};
    for (const glm::vec3& at : places) {
        SCOPED_TRACE(testing::PrintToString(std::vector<float>{at.x, at.y, at.z}));
        target->transform().SetPosition(at);
        Frames(15);
        EXPECT_LT(AngleDeg(ArmDown(), at - Shoulder()), 1.0f);
        EXPECT_LT(glm::length(Shoulder() - glm::vec3(0.3f, 1.45f, 0)), 1e-4f);
    }
    // Out of the aim pose the arm hangs again.
    anims->SetBool("Aim", false);
    Frames(15);
    EXPECT_NEAR(AngleDeg(ArmDown(), {0, -1, 0}), 0, 1e-3f);
}

// The pose comes first, then the aim controller turns the held gun, then the hands take its
// grips: a gun swung about the shoulder towards the target puts the arm along the line of fire.
TEST_F(PoseTest, TheHeldGunSwingsTowardsTheTargetAndTheHandsFollowIt) {
    SceneObject* upper = world.CreateObject("UpperArm", body);
    upper->transform().SetLocalPosition({0.25f, 1.45f, 0});
    SceneObject* fore = world.CreateObject("Forearm", upper);
    fore->transform().SetLocalPosition({0, -0.28f, 0});
    fore->transform().SetLocalEulerAngles({-40, 0, 0});
    SceneObject* hand = world.CreateObject("Hand", fore);
    hand->transform().SetLocalPosition({0, -0.25f, 0});
    SceneObject* gun = world.CreateObject("Gun", body);
    gun->transform().SetLocalPosition({0.25f, 1.5f, 0.45f});  // a grip's drop over the shoulder
    SceneObject* grip = world.CreateObject("Grip", gun);
    grip->transform().SetLocalPosition({0, -0.05f, -0.03f});
    SceneObject* target = world.CreateObject("Target");

    auto* aim = body->AddBehaviour<engine::AimController>();
    aim->aimTransform = gun;
    aim->target = target;
    auto* solver = body->AddBehaviour<engine::FullBodySolver>();
    solver->rightArm = {upper, fore, hand};
    solver->rightHandEffector = {grip, 1, 0};
    // The driver runs after both in the frame, as a model's does on a child.
    driver->SetEnabled(false);
    driver = world.CreateObject("Model", body)->AddBehaviour<PoseDriver>();
    driver->animator = anims;
    driver->aimController = aim;
    driver->solver = solver;
    engine::PoseLimb held;
    held.name = "Gun";
    held.pivot = {0, 0, -0.45f};
    driver->limbs = {held};
    engine::PoseAim swing;
    swing.limb = "Gun";
    driver->aims = {swing};
    engine::Pose aiming;
    aiming.flag = "Aim";
    aiming.aim = 1;
    driver->poses = {aiming};
    anims->SetBool("Aim", true);

    const glm::vec3 shoulder(0.25f, 1.45f, 0);
    const glm::vec3 places[] = {{0, 1.5f, 12}, {5, 2, 8}, {-4, 0, 6}};
    for (const glm::vec3& at : places) {
        SCOPED_TRACE(testing::PrintToString(std::vector<float>{at.x, at.y, at.z}));
        target->transform().SetPosition(at);
        for (int i = 0; i < 20; ++i) {
            aim->weight = 1;
            Frames(1);
        }
        const glm::vec3 muzzleWay = gun->transform().Forward();
        EXPECT_LT(AngleDeg(muzzleWay, at - gun->transform().Position()), 0.5f);
        EXPECT_LT(glm::length(hand->transform().Position() - grip->transform().Position()), 1e-3f);
        EXPECT_LT(AngleDeg(hand->transform().Position() - shoulder, at - shoulder), 4.0f);
    }
    // Put down: back at its rest, pointing ahead.
    anims->SetBool("Aim", false);
    aim->weight = 0;
    Frames(20);
    EXPECT_LT(glm::length(gun->transform().LocalPosition() - glm::vec3(0.25f, 1.5f, 0.45f)), 1e-4f);
    EXPECT_LT(AngleDeg(gun->transform().Forward(), {0, 0, 1}), 1e-2f);
}

// A settled pose writes nothing, so its limbs stay clean; a kick, a hand that moved a limb or an
// aim at something that moves makes the driver write again, and the flash still follows the skin.
TEST_F(PoseTest, ASettledPoseWritesNothingUntilSomethingChanges) {
    SceneObject* grip = world.CreateObject("Grip", hips);
    grip->transform().SetLocalPosition({0.5f, -0.2f, 0.3f});
    SceneObject* outside = world.CreateObject("Outside");
    outside->transform().SetPosition({2, 0, 1});
    engine::PoseAim aim;
    aim.limb = "Arm";
    aim.axis = {0, -1, 0};
    aim.target = grip;
    driver->aims = {aim};
    engine::Pose held;
    held.limbs = {Turned("Arm", {-30, 0, 0}), Turned("Hips", {0, 20, 0})};
    driver->poses = {held};
    driver->kick.trigger = "Shoot";
    driver->kick.time = 0.1f;
    driver->kick.limbs = {Turned("Arm", {-20, 0, 0})};
    auto* skin = body->AddBehaviour<engine::MeshRenderer>();
    driver->skin = skin;
    auto* sleeve = arm->AddBehaviour<engine::MeshRenderer>();
    Frames(20);
    const glm::quat posed = arm->transform().LocalRotation();
    const auto versions = [&] {
        return std::vector<uint32_t>{hips->transform().Version(), arm->transform().Version()};
    };
    const auto still = [&](const char* what) {
        SCOPED_TRACE(what);
        const std::vector<uint32_t> before = versions();
        Frames(5);
        EXPECT_EQ(versions(), before) << "the settled limbs were written";
        EXPECT_EQ(arm->transform().LocalRotation(), posed);
    };
    still("after the blend");

    // A limb turned by someone else is posed again, and exactly as before.
    arm->transform().SetLocalRotation(glm::quat(1, 0, 0, 0));
    Frames(1);
    EXPECT_EQ(arm->transform().LocalRotation(), posed);
    still("after the hand that moved the arm");

    anims->SetTrigger("Shoot");
    Frames(1);
    EXPECT_NE(arm->transform().LocalRotation(), posed);
    Frames(6);
    still("after the kick");

    skin->material.EnableKeyword("_EMISSION");
    Frames(1);
    EXPECT_TRUE(sleeve->material.IsKeywordEnabled("_EMISSION"));
    skin->material.DisableKeyword("_EMISSION");
    Frames(1);
    EXPECT_FALSE(sleeve->material.IsKeywordEnabled("_EMISSION"));

    // A target off the figure may move on its own: the arm keeps following it.
    driver->aims[0].target = outside;
    for (const glm::vec3& at : {glm::vec3(2, 0, 1), glm::vec3(-2, 3, 1)}) {
        outside->transform().SetPosition(at);
        Frames(1);
        EXPECT_LT(AngleDeg(ArmDown(), at - arm->transform().TransformPoint({0, 0.25f, 0})), 0.1f);
    }
}

// Bodies on the limbs: posed while kinematic, left alone once physics has them.
TEST_F(PoseTest, LooseLimbsAreThePhysicsAndNotPosed) {
    auto* hipsBody = hips->AddBehaviour<engine::Rigidbody>();
    hipsBody->isKinematic = true;
    hips->AddBehaviour<engine::BoxCollider>()->size = {0.3f, 0.2f, 0.2f};
    auto* armBody = arm->AddBehaviour<engine::Rigidbody>();
    armBody->isKinematic = true;
    arm->AddBehaviour<engine::BoxCollider>()->size = {0.1f, 0.5f, 0.1f};
    auto* joint = arm->AddBehaviour<engine::CharacterJoint>();
    joint->connectedBody = hipsBody;
    joint->anchor = {0, 0.25f, 0};
    driver->limbs = {Limb("Hips", hips), Limb("Arm", arm)};  // the arm's pivot is its joint's
    engine::Pose held;
    held.limbs = {Turned("Arm", {0, 0, 90})};  // straight out to the side
    driver->poses = {held};
    Frames(20);
    EXPECT_NEAR(AngleDeg(ArmDown(), {1, 0, 0}), 0, 1e-3f);
    EXPECT_FALSE(driver->Ragdoll());

    for (auto* b : {hipsBody, armBody}) {
        b->isKinematic = false;
        b->useGravity = true;
    }
    const float hipsAt = hips->transform().Position().y;
    Run(0.5);
    EXPECT_TRUE(driver->Ragdoll());
    // Falling freely, and the joint holds the arm to the hips, wherever the pose had it.
    EXPECT_LT(hips->transform().Position().y, hipsAt - 0.8f);
    EXPECT_LT(glm::length(arm->transform().TransformPoint({0, 0.25f, 0}) -
                          hips->transform().TransformPoint({0.3f, 0.45f, 0})),
              0.02f);
}

}  // namespace
