/*
 * Checks the camera shake frame by frame, both when called directly and when an explosion sets it
 * off, and the straight flight of a bullet. The fixture hangs a camera with a CamRecoil under a
 * rig and runs one frame, after which CamRecoil::Instance is set; the explosion tests depend on
 * that. Shake directions are not predicted: the tests bound the length of each step and compare
 * only the resting positions exactly.
 */
#include "weapons/cam_recoil.h"

#include <gtest/gtest.h>

#include <vector>

#include "weapons/bullet.h"
#include "weapons/explosion.h"
#include "weapons_fixture.h"

namespace {

using engine::SceneObject;

class CamRecoilTest : public weapons_test::WeaponsTest {
protected:
    CamRecoilTest() {
        rig = world.CreateObject("Rig");
        // With the rig away from the origin, the camera's local and world positions differ, so a
        // shake that mixed up the two would fail the comparisons with kRest.
        rig->transform().SetPosition({10, 0, 0});
        cam = world.CreateObject("Camera", rig);
        cam->transform().SetLocalPosition(kRest);
        recoil = cam->AddBehaviour<CamRecoil>();
        Frames(1);  // publishes on the first frame
    }
    glm::vec3 Local() const { return cam->transform().LocalPosition(); }

    static constexpr glm::vec3 kRest{0, 1.5f, -4};
    SceneObject* rig = nullptr;
    SceneObject* cam = nullptr;
    CamRecoil* recoil = nullptr;
};

TEST_F(CamRecoilTest, ShotShakeWalksInSmallStepsThenJumpsBackToItsStart) {
    EXPECT_EQ(CamRecoil::Instance.get(), recoil);
    recoil->ShakeCamera(0.08f, 50, 50, 0.09f);
    // The first step happens at once.
    EXPECT_TRUE(recoil->shaking);
    EXPECT_NE(Local(), kRest);
    EXPECT_EQ(recoil->initialPosition, kRest);
    // One step every 0.02 s is one every second frame at 60 frames per second; each step is at
    // most 50 × 0.09 / 60 = 0.075 units.
    std::vector<glm::vec3> path{Local()};
    // Only changed positions are kept, so the path holds one entry per step: the immediate one,
    // then those of the second and fourth frames.
    for (int i = 0; i < 5; ++i) {
        Frames(1);
        if (Local() != path.back()) path.push_back(Local());
    }
    ASSERT_EQ(path.size(), 3u) << "steps at 0, 2/60 and 4/60 s";
    EXPECT_LE(glm::length(path[0] - kRest), 0.075f + 1e-5f);
    for (std::size_t i = 1; i < path.size(); ++i)
        EXPECT_LE(glm::length(path[i] - path[i - 1]), 0.075f + 1e-5f);
    EXPECT_TRUE(recoil->shaking);
    Frames(1);  // 6/60 s is past the 0.08 s duration: back to the start
    EXPECT_FALSE(recoil->shaking);
    EXPECT_EQ(Local(), kRest);
    EXPECT_EQ(recoil->SequenceCount(), 0);
}

TEST_F(CamRecoilTest, ZeroDurationMovesNothing) {
    recoil->ShakeCamera(0, 50, 50, 0.09f);
    EXPECT_EQ(Local(), kRest);
    EXPECT_FALSE(recoil->shaking);
    EXPECT_EQ(recoil->SequenceCount(), 0);
}

TEST_F(CamRecoilTest, ShakeDuringAShakeComesBackToTheDisplacedStart) {
    recoil->ShakeCamera(0.5f, 30, 200, 0.03f);
    Frames(3);
    // The second shake starts from here, and the check that this differs from kRest keeps the
    // final comparison meaningful.
    const glm::vec3 displaced = Local();
    ASSERT_NE(displaced, kRest);
    recoil->ShakeCamera(0.08f, 50, 50, 0.09f);
    EXPECT_EQ(recoil->initialPosition, displaced);
    // 40 frames are about 0.67 s, longer than either shake (0.5 s and 0.08 s).
    Frames(40);  // both are over
    EXPECT_FALSE(recoil->shaking);
    EXPECT_EQ(Local(), displaced);
}

TEST_F(CamRecoilTest, ExplosionShakesHardAndIsGoneOneSecondLater) {
    SceneObject* boom = world.CreateObject("Boom");
    boom->AddBehaviour<Explosion>();
    ASSERT_TRUE(recoil->shaking);
    // Steps of the explosion's shake are at most 200 × 0.03 / 60 = 0.1 units.
    glm::vec3 last = Local();
    EXPECT_LE(glm::length(last - kRest), 0.1f + 1e-5f);
    // The Ref turns false once the object is destroyed, which the raw pointer could not show.
    engine::Ref<SceneObject> alive(boom);
    for (int i = 1; i < 60; ++i) {
        Frames(1);
        // The frame that ends the shake jumps back to kRest, possibly farther than one step, so
        // the limit holds only while shaking.
        if (recoil->shaking) {
            EXPECT_LE(glm::length(Local() - last), 0.1f + 1e-5f);
        }
        last = Local();
    }
    EXPECT_TRUE(alive) << "still there before one second";
    EXPECT_FALSE(recoil->shaking);
    EXPECT_EQ(Local(), kRest);
    Frames(1);
    EXPECT_FALSE(alive);
}

TEST_F(CamRecoilTest, ExplosionWithoutAPublishedRecoilLogsOneLine) {
    cam->SetActive(false);
    world.Destroy(cam);
    Frames(1);
    // Counted after the camera is gone, so that lines logged by its removal don't matter.
    const std::size_t before = capture.log.size();
    world.CreateObject("Boom")->AddBehaviour<Explosion>();
    // An assertion that stops the test, because back() on an empty log is undefined.
    ASSERT_EQ(capture.log.size(), before + 1);
    EXPECT_EQ(
        capture.log.back().text,
        "Explosion.OnEnable on \"Boom\": CamRecoil.Instance is not set, or its object is gone");
}

TEST_F(CamRecoilTest, BulletFliesAlongItsOwnForwardAxis) {
    SceneObject* o = world.CreateObject("Tracer");
    o->transform().SetEulerAngles({0, 90, 0});  // forward is +X
    o->AddBehaviour<Bullet>();
    Frames(30);                                             // it flies from its first frame on
    EXPECT_NEAR(o->transform().Position().x, 3.0f, 1e-4f);  // 6 units per second for 0.5 s
    // A bullet that ignored its rotation would end at z = 3 instead.
    EXPECT_NEAR(o->transform().Position().z, 0.0f, 1e-4f);
}

}  // namespace
