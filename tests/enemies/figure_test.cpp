// The shipped soldier as a figure: in each posture its feet are on the ground, its limbs do not
// sink into one another, crouching takes it down behind cover, its hands stay on the rifle, a
// hit lights the body, and at death the ragdoll has the limbs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "enemy_fixture.h"
#include "engine/motion/pose.h"
#include "engine/physics/physics.h"

namespace {

using enemy_test::EnemyTest;

// A box in the world: middle, and three half-axes.
struct Box {
    glm::vec3 center{0};
    glm::vec3 half[3];
    float Reach(const glm::vec3& axis) const {
        return std::abs(glm::dot(half[0], axis)) + std::abs(glm::dot(half[1], axis)) +
               std::abs(glm::dot(half[2], axis));
    }
};

Box WorldBox(const engine::Transform& t, glm::vec3 center, glm::vec3 size) {
    Box b;
    b.center = t.TransformPoint(center);
    const glm::quat r = t.Rotation();
    const glm::vec3 s = t.LossyScale() * size * 0.5f;
    b.half[0] = r * glm::vec3(s.x, 0, 0);
    b.half[1] = r * glm::vec3(0, s.y, 0);
    b.half[2] = r * glm::vec3(0, 0, s.z);
    return b;
}

// How deep two boxes sink into each other (0 when apart), by separating axes.
float Depth(const Box& a, const Box& b) {
    std::vector<glm::vec3> axes;
    for (const glm::vec3& h : a.half) axes.push_back(h);
    for (const glm::vec3& h : b.half) axes.push_back(h);
    for (const glm::vec3& p : a.half)
        for (const glm::vec3& q : b.half) axes.push_back(glm::cross(p, q));
    float depth = 1e9f;
    for (glm::vec3 axis : axes) {
        if (glm::length(axis) < 1e-6f) continue;
        axis = glm::normalize(axis);
        const float overlap =
            a.Reach(axis) + b.Reach(axis) - std::abs(glm::dot(b.center - a.center, axis));
        depth = std::min(depth, overlap);
    }
    return std::max(0.0f, depth);
}

class FigureTest : public EnemyTest {
protected:
    FigureTest() {
        root = world.Instantiate(world.LoadTemplate("Soldier"));
        root->transform().SetPosition({0, 0, 10});
        model = root->Find("Model");
        anims = model->Get<engine::Animator>();
        driver = model->Get<engine::PoseDriver>();
        for (const char* name : kLimbs) limbs.push_back(model->Find(name));
        StartHud();
        Frames(1);
    }
    static constexpr const char* kLimbs[] = {"Hips",
                                             "Hips/Chest",
                                             "Hips/Chest/Head",
                                             "Hips/Chest/LeftArm",
                                             "Hips/Chest/RightArm",
                                             "Hips/LeftLeg",
                                             "Hips/RightLeg"};
    // The collider of limb `i` as a box (a sphere as the box around it).
    Box LimbBox(std::size_t i) const {
        const engine::SceneObject& o = *limbs[i];
        if (const auto* box = o.Get<engine::BoxCollider>())
            return WorldBox(o.transform(), box->center, box->size);
        const auto* ball = o.Get<engine::SphereCollider>();
        return WorldBox(o.transform(), ball->center, glm::vec3(2 * ball->radius));
    }
    // Lowest and highest points of everything drawn on the body, above the root.
    std::pair<float, float> Span() const {
        std::vector<engine::MeshRenderer*> parts;
        limbs[0]->GetAllInChildren(parts);
        float low = 1e9f, high = -1e9f;
        for (const engine::MeshRenderer* r : parts) {
            const Box b = WorldBox(r->transform(), r->center, r->size);
            const float reach = b.Reach({0, 1, 0});
            low = std::min(low, b.center.y - reach);
            high = std::max(high, b.center.y + reach);
        }
        return {low, high};
    }
    // The deepest overlap of two limbs that no joint holds together.
    float WorstOverlap(std::string* which) const {
        float worst = 0;
        for (std::size_t i = 0; i < limbs.size(); ++i)
            for (std::size_t j = i + 1; j < limbs.size(); ++j) {
                const engine::SceneObject* a = limbs[i];
                const engine::SceneObject* b = limbs[j];
                if (a->Parent() == b || b->Parent() == a) continue;
                const float d = Depth(LimbBox(i), LimbBox(j));
                if (d > worst) {
                    worst = d;
                    *which = std::string(kLimbs[i]) + " / " + kLimbs[j];
                }
            }
        return worst;
    }
    // How far each hand (the arm's far end) is from its grip on the rifle.
    float HandOffGrip() const {
        float worst = 0;
        const char* grips[] = {"Rifle/GripLeft", "Rifle/GripRight"};
        for (int k = 0; k < 2; ++k) {
            const engine::Transform& arm = limbs[3 + k]->transform();
            const glm::vec3 hand = arm.TransformPoint({0, -0.25f, 0});
            worst =
                std::max(worst, glm::length(hand - model->Find(grips[k])->transform().Position()));
        }
        return worst;
    }
    void Posture(const char* flag) {
        for (const char* f : {"Run", "Crouch", "Stand"}) anims->SetBool(f, flag == std::string(f));
    }

    engine::SceneObject *root, *model;
    engine::Animator* anims;
    engine::PoseDriver* driver;
    std::vector<engine::SceneObject*> limbs;
};

TEST_F(FigureTest, EveryPostureStandsOnTheGroundWithLimbsApartAndHandsOnTheRifle) {
    struct Case {
        const char* flag;
        const char* pose;
        float lowest, highest;  // above the root, for the whole figure
        float tolerance;
    };
    const Case cases[] = {{"", "Idle", 0, 1.9f, 0.03f},
                          {"Stand", "Aim", 0, 1.9f, 0.03f},
                          {"Crouch", "Crouch", 0, 1.42f, 0.05f},
                          {"Run", "Run", 0, 1.9f, 0.07f}};
    float standingHips = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pose);
        Posture(c.flag);
        // Through a whole run cycle, after the cross-fade.
        for (int f = 0; f < 40; ++f) {
            Frames(1);
            if (f < 12) continue;
            EXPECT_EQ(driver->CurrentPoseName(), c.pose);
            const auto [low, high] = Span();
            EXPECT_NEAR(low, c.lowest, c.tolerance) << "frame " << f;
            EXPECT_LT(high, c.highest) << "frame " << f;
            std::string which;
            EXPECT_LT(WorstOverlap(&which), 0.03f) << which << ", frame " << f;
            EXPECT_LT(HandOffGrip(), 0.12f) << "frame " << f;
        }
        const float hips = limbs[0]->transform().Position().y;
        if (c.flag == std::string("Stand")) standingHips = hips;
        if (c.flag == std::string("Crouch")) {
            EXPECT_LT(hips, standingHips - 0.35f);
        }
    }
}

// A hit lights every part of the body but the rifle, for as long as the skin is lit; the last
// one hands the limbs to the ragdoll, which then falls however the pose had them.
TEST_F(FigureTest, AHitLightsTheBodyAndDeathLeavesTheLimbsToPhysics) {
    auto* brain = root->Get<EnemyBehaviour>();
    brain->player = player;
    brain->isReady = true;
    Run(1.2);  // standing up to fire
    ASSERT_EQ(driver->CurrentPoseName(), "Aim");
    auto lit = [](const engine::SceneObject* o) {
        return o->Get<engine::MeshRenderer>()->material.IsKeywordEnabled("_EMISSION");
    };
    auto* health = root->Get<EnemyHealth>();
    health->TakeDamage(10);
    Frames(1);
    for (const engine::SceneObject* limb : limbs) EXPECT_TRUE(lit(limb)) << limb->Name();
    EXPECT_TRUE(lit(model->Find("Hips/Chest/Head/Helmet")));
    EXPECT_FALSE(lit(model->Find("Rifle")));
    Run(0.2);
    for (const engine::SceneObject* limb : limbs) EXPECT_FALSE(lit(limb)) << limb->Name();

    // Each joint's point, as the limb and as the body it hangs from carry it.
    auto jointGaps = [&] {
        std::vector<glm::vec3> at;
        for (std::size_t i = 1; i < limbs.size(); ++i) {
            const auto* joint = limbs[i]->Get<engine::CharacterJoint>();
            const glm::vec3 point = limbs[i]->transform().TransformPoint(joint->anchor);
            at.push_back(joint->connectedBody->transform().InverseTransformPoint(point));
        }
        return at;
    };
    const std::vector<glm::vec3> posed = jointGaps();
    const float hips = limbs[0]->transform().Position().y;
    health->TakeDamage(1000);
    Run(1.5);
    EXPECT_TRUE(driver->Ragdoll());
    // Nothing under it: the body drops, and the joints hold where the pose left them (give or
    // take the give of a joint flung by the death push).
    EXPECT_LT(limbs[0]->transform().Position().y, hips - 2);
    const std::vector<glm::vec3> fallen = jointGaps();
    for (std::size_t i = 0; i < posed.size(); ++i)
        EXPECT_LT(glm::length(fallen[i] - posed[i]), 0.2f) << kLimbs[i + 1];
}

}  // namespace
