// Inverse kinematics on transforms: two-bone arms reaching, straightening and blending, the aim
// controller's weight, poses that do not pile up over frames, and the order of the two.
#include "engine/motion/ik.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/scene/registry.h"
#include "support/angles.h"
#include "support/world_fixture.h"

namespace {

using engine::AimController;
using engine::FullBodySolver;
using engine::SceneObject;

using testing_support::AngleDeg;

// Writes a fixed pose on a bone every Update, as an animation would.
class IkPoser : public engine::Behaviour {
    IC_BEHAVIOUR(IkPoser)
public:
    glm::quat pose{1, 0, 0, 0};
    void Update() override { transform().SetLocalRotation(pose); }
};

IC_REGISTER(IkPoser, t) {
    (void)t;
}

class IkTest : public testing_support::WorldTest {
protected:
    // A body with a right arm of two unit bones along +X, the elbow bent a little downwards.
    IkTest() {
        body = world.CreateObject("Body");
        upper = world.CreateObject("UpperArm", body);
        upper->transform().SetLocalPosition({0, 1, 0});
        fore = world.CreateObject("Forearm", upper);
        fore->transform().SetLocalPosition({1, 0, 0});
        fore->transform().SetLocalEulerAngles({0, 0, -20});
        hand = world.CreateObject("Hand", fore);
        hand->transform().SetLocalPosition({1, 0, 0});
        grip = world.CreateObject("Grip");
        solver = body->AddBehaviour<FullBodySolver>();
        solver->rightArm = {upper, fore, hand};
        solver->rightHandEffector.target = grip;
    }
    glm::vec3 Pos(SceneObject* o) const { return o->transform().Position(); }
    // Bone lengths stay what they were.
    void ExpectBonesKept() const {
        EXPECT_NEAR(glm::length(Pos(fore) - Pos(upper)), 1, 1e-4);
        EXPECT_NEAR(glm::length(Pos(hand) - Pos(fore)), 1, 1e-4);
    }

    SceneObject *body, *upper, *fore, *hand, *grip;
    FullBodySolver* solver;
};

TEST_F(IkTest, TheHandReachesATargetWithinReachAndTheElbowKeepsItsSide) {
    const glm::vec3 shoulder(0, 1, 0);
    const glm::vec3 reach = glm::normalize(Pos(hand) - shoulder);
    glm::vec3 bendSide = Pos(fore) - shoulder;
    bendSide -= glm::dot(bendSide, reach) * reach;
    const glm::vec3 targets[] = {
        {1.5f, 1, 0}, {0.3f, 1.2f, 0.4f}, {-1, 1.5f, 1}, {0.2f, -0.7f, 0.3f}, {1.0f, 1.0f, 1.5f}};
    for (const glm::vec3& target : targets) {
        SCOPED_TRACE(testing::PrintToString(std::vector<float>{target.x, target.y, target.z}));
        solver->rightHandEffector.positionWeight = 1;
        grip->transform().SetPosition(target);
        Frames(1);
        EXPECT_LT(glm::length(Pos(hand) - target), 1e-3);
        ExpectBonesKept();
        // The elbow sits off the shoulder-hand line, on the side it was bent to.
        const glm::vec3 line = glm::normalize(target - shoulder);
        glm::vec3 off = Pos(fore) - shoulder;
        off -= glm::dot(off, line) * line;
        EXPECT_GT(glm::dot(off, bendSide), 1e-3);
    }
}

TEST_F(IkTest, AnUnreachableTargetStraightensTheArmTowardsIt) {
    solver->rightHandEffector.positionWeight = 1;
    grip->transform().SetPosition({0, 1, 5});
    Frames(1);
    EXPECT_LT(glm::length(Pos(hand) - glm::vec3(0, 1, 2)), 1e-3);
    EXPECT_LT(glm::length(Pos(fore) - glm::vec3(0, 1, 1)), 1e-3);
    ExpectBonesKept();
}

TEST_F(IkTest, WeightsBlendFromTheGivenPoseAndNeverPileUpOverFrames) {
    const glm::quat upperPose = upper->transform().LocalRotation();
    const glm::quat forePose = fore->transform().LocalRotation();
    const glm::vec3 given = Pos(hand);
    grip->transform().SetPosition({1.2f, 1.6f, 0.4f});
    grip->transform().SetEulerAngles({30, 40, 50});

    // Weight 0 leaves the pose exactly.
    Frames(3);
    EXPECT_EQ(upper->transform().LocalRotation(), upperPose);
    EXPECT_EQ(fore->transform().LocalRotation(), forePose);

    // Half the position weight: half way, the same every frame.
    solver->rightHandEffector.positionWeight = 0.5f;
    const glm::vec3 halfWay = glm::mix(given, Pos(grip), 0.5f);
    for (int i = 0; i < 5; ++i) {
        Frames(1);
        EXPECT_LT(glm::length(Pos(hand) - halfWay), 1e-3) << "frame " << i;
    }
    // Full rotation weight: the hand takes the grip's rotation.
    solver->rightHandEffector.rotationWeight = 1;
    Frames(1);
    EXPECT_NEAR(std::abs(glm::dot(hand->transform().Rotation(), grip->transform().Rotation())), 1,
                1e-5);

    // Weights back to 0: the given pose returns.
    solver->rightHandEffector.positionWeight = 0;
    solver->rightHandEffector.rotationWeight = 0;
    Frames(1);
    EXPECT_LT(glm::length(Pos(hand) - given), 1e-5);

    // A pose written every frame (an animation) is what the solve starts from.
    auto* poser = fore->AddBehaviour<IkPoser>();
    poser->pose = engine::Transform::FromEuler({0, 0, -60});
    solver->rightHandEffector.positionWeight = 1;
    grip->transform().SetPosition({1.4f, 0.6f, 0.2f});
    for (int i = 0; i < 3; ++i) {
        Frames(1);
        EXPECT_LT(glm::length(Pos(hand) - Pos(grip)), 1e-3) << "frame " << i;
    }
    ExpectBonesKept();
}

TEST_F(IkTest, AimTurnsTheAimTransformTowardsTheTargetByTheWeight) {
    SceneObject* gun = world.CreateObject("Gun", body);
    gun->transform().SetLocalPosition({0.2f, 1.5f, 0});
    SceneObject* enemy = world.CreateObject("Enemy");
    enemy->transform().SetPosition({3, 2.5f, 4});
    auto* aim = body->AddBehaviour<AimController>();
    aim->aimTransform = gun;
    aim->target = enemy;
    const glm::vec3 start = gun->transform().Forward();
    const glm::vec3 toEnemy = Pos(enemy) - Pos(gun);

    struct Case {
        float weight;
        float fraction;  // of the full turn
    };
    for (Case c : {Case{1, 1}, Case{0.5f, 0.5f}, Case{0.25f, 0.25f}, Case{0, 0}, Case{3, 1}}) {
        SCOPED_TRACE(c.weight);
        aim->weight = c.weight;
        Frames(2);
        const glm::vec3 now = gun->transform().Forward();
        EXPECT_NEAR(AngleDeg(start, now), c.fraction * AngleDeg(start, toEnemy), 0.05);
        EXPECT_NEAR(AngleDeg(now, toEnemy), (1 - c.fraction) * AngleDeg(start, toEnemy), 0.05);
    }
    aim->target = nullptr;
    aim->weight = 1;
    Frames(1);
    EXPECT_LT(glm::length(gun->transform().Forward() - start), 1e-5);

    // Turning a spine that carries the gun off its pivot: a few passes settle the offset.
    SceneObject* spine = world.CreateObject("Spine", body);
    gun->SetParent(spine);
    aim->bones = {spine};
    aim->target = enemy;
    for (int passes : {1, 4}) {
        aim->iterations = passes;
        Frames(1);
        const float err = AngleDeg(gun->transform().Forward(), Pos(enemy) - Pos(gun));
        if (passes == 4)
            EXPECT_LT(err, 0.05);
        else
            EXPECT_LT(err, 10);
    }
}

TEST_F(IkTest, TheHandsFollowTheAimedBodyInTheSameFrame) {
    // The solver was added before the aim controller, so it walks first; it still solves after.
    // The gun turns with the spine, the arm does not: a hand solved first would miss the grip.
    SceneObject* spine = world.CreateObject("Spine", body);
    SceneObject* gun = world.CreateObject("Gun", spine);
    gun->transform().SetLocalPosition({1.2f, 1, 0.3f});
    SceneObject* gunGrip = world.CreateObject("GunGrip", gun);
    gunGrip->transform().SetLocalPosition({0, 0, -0.2f});
    solver->rightHandEffector.target = gunGrip;
    solver->rightHandEffector.positionWeight = 1;
    SceneObject* enemy = world.CreateObject("Enemy");
    enemy->transform().SetPosition({-4, 3, 5});
    auto* aim = body->AddBehaviour<AimController>();
    aim->aimTransform = gun;
    aim->bones = {spine};
    aim->target = enemy;
    Frames(1);
    EXPECT_LT(AngleDeg(gun->transform().Forward(), Pos(enemy) - Pos(gun)), 0.05);
    EXPECT_LT(glm::length(Pos(hand) - Pos(gunGrip)), 1e-3);
}

TEST_F(IkTest, SceneDataWiresTheSolvers) {
    world.LoadSceneFromText("Rig", R"({"objects": [
        {"name": "Soldier", "behaviours": [
            {"type": "AimController", "aimTransform": "Soldier/Gun", "target": "Soldier/Aim",
             "weight": 0.5, "bones": ["Soldier/Gun"], "axis": [0, 0, 1]},
            {"type": "FullBodySolver",
             "leftArm": {"upperArm": "Soldier/L", "forearm": "Soldier/L/F", "hand": "Soldier/L/F/H"},
             "leftHandEffector": {"target": "Soldier/Gun", "positionWeight": 1}}],
         "children": [{"name": "Gun"}, {"name": "Aim", "position": [1, 0, 1]},
                      {"name": "L", "children": [{"name": "F", "children": [{"name": "H"}]}]}]}
    ]})");
    SceneObject* soldier = world.FindByPath("Rig:Soldier");
    auto* aim = soldier->Get<AimController>();
    auto* fb = soldier->Get<FullBodySolver>();
    EXPECT_EQ(aim->aimTransform.get(), soldier->Find("Gun"));
    EXPECT_EQ(aim->weight, 0.5f);
    ASSERT_EQ(aim->bones.size(), 1u);
    EXPECT_EQ(fb->leftArm.hand.get(), soldier->Find("L/F/H"));
    EXPECT_EQ(fb->leftHandEffector.target.get(), soldier->Find("Gun"));
    EXPECT_EQ(fb->leftHandEffector.positionWeight, 1);
    Frames(1);  // half way to a target 45 degrees off: 22.5 degrees
    EXPECT_NEAR(soldier->Find("Gun")->transform().EulerAngles().y, 22.5, 0.05);
    EXPECT_THROW(world.LoadSceneFromText("Bad", R"({"objects": [{"name": "X", "behaviours": [
        {"type": "FullBodySolver", "rightHandEffector": {"target": "Nowhere"}}]}]})"),
                 engine::SceneDataError);
}

}  // namespace
