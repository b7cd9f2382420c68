#include "weapons/continous_moving_cam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <string>

#include "weapons_fixture.h"

namespace {

constexpr glm::vec3 kRest{0.7f, 0.4f, -3};

// The mission camera as the play scenes carry it: below the rig's pivot, beside the recoil.
class ContinousMovingCamTest : public weapons_test::WeaponsTest {
protected:
    ContinousMovingCam* Load(const std::string& sway) {
        world.LoadSceneFromText("Mission",
                                R"({"objects": [
            {"name": "Rig", "children": [{"name": "Pivot", "children": [
              {"name": "MainCamera", "tag": "MainCamera", "position": [0.7, 0.4, -3], "behaviours": [
                {"type": "Camera"}, {"type": "CamRecoil"}, )" +
                                    sway + R"(]}]}]}]})",
                                engine::LoadSceneMode::Single);
        cam = world.FindByPath("Mission:Rig/Pivot/MainCamera");
        return cam->Get<ContinousMovingCam>();
    }
    glm::vec3 Local() const { return cam->transform().LocalPosition(); }
    engine::SceneObject* cam = nullptr;
};

// Each frame at 60 frames per second moves x by up to a twentieth of the magnitude and y by up
// to a tenth; summed, x swings ±1.5 × magnitude / frequency at twice the rate of y, which
// rises from its start to 12 × magnitude / frequency and comes back, once a period.
TEST_F(ContinousMovingCamTest, SwaysInAFigureOfEightAndComesBackEachPeriod) {
    struct Case {
        const char* sway;
        float frequency, magnitude;
    };
    const Case cases[] = {
        {R"({"type": "ContinousMovingCam"})", 1, 0.008f},
        {R"({"type": "ContinousMovingCam", "frequency": 2, "magnitude": 0.02})", 2, 0.02f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sway);
        ContinousMovingCam* sway = Load(c.sway);
        ASSERT_NE(sway, nullptr);
        EXPECT_EQ(sway->frequency, c.frequency);
        EXPECT_EQ(sway->magnitude, c.magnitude);
        Frames(1);
        EXPECT_EQ(sway->initialZVal, kRest.z);
        const glm::vec3 start = Local();
        EXPECT_LE(glm::length(start - kRest), 0.1f * c.magnitude * 1.2f);

        const int period = static_cast<int>(2 * std::numbers::pi / c.frequency * 60 + 0.5);
        float minX = start.x, maxX = start.x, minY = start.y, maxY = start.y;
        glm::vec3 last = start;
        for (int f = 0; f < period; ++f) {
            Frames(1);
            const glm::vec3 p = Local();
            ASSERT_LE(std::abs(p.x - last.x), 0.05f * c.magnitude + 1e-7f) << "frame " << f;
            ASSERT_LE(std::abs(p.y - last.y), 0.1f * c.magnitude + 1e-7f) << "frame " << f;
            ASSERT_NEAR(p.z, kRest.z, 1e-6f);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
            last = p;
        }
        const float reach = c.magnitude / c.frequency;
        EXPECT_NEAR(maxX - minX, 3 * reach, 0.1f * reach);
        EXPECT_NEAR(maxY - minY, 12 * reach, 0.3f * reach);
        EXPECT_NEAR(minY, start.y, 0.2f * reach) << "y rises from where it started";
        EXPECT_LT(glm::length(Local() - start), 0.3f * reach) << "back after one period";
    }
}

TEST_F(ContinousMovingCamTest, PullsItsDepthBackToTheFirstFramesWithoutUndoingTheRecoil) {
    ContinousMovingCam* sway = Load(R"({"type": "ContinousMovingCam"})");
    Frames(1);
    // Pushed 0.5 forward: a tenth of what is left comes back each frame at 60 frames per second.
    cam->transform().SetLocalPosition(Local() + glm::vec3(0, 0, 0.5f));
    Frames(10);
    EXPECT_NEAR(Local().z - sway->initialZVal, 0.5f * std::pow(0.9f, 10.0f), 1e-4f);
    Frames(120);
    EXPECT_NEAR(Local().z, kRest.z, 1e-5f);

    // A shot's kick still ends where it began: the sway only eases along beside it.
    CamRecoil* recoil = cam->Get<CamRecoil>();
    recoil->ShakeCamera(0.08f, 50, 50, 0.09f);
    const glm::vec3 before = recoil->initialPosition;
    Frames(6);
    EXPECT_FALSE(recoil->shaking);
    EXPECT_LT(glm::length(Local() - before), 0.01f);
}

}  // namespace
