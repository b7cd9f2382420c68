/*
 * Checks how a camera maps world points to screen and viewport coordinates and back, how the main
 * camera is chosen, and how materials and renderers are read from scene data. The projection tests
 * build points from the camera's own position and axes, so the expected result follows from simple
 * trigonometry whatever the pose. Screen and viewport points share one convention: x runs right, y
 * runs up, and z is the distance ahead of the camera in world units. The camera tests share one
 * fixture camera and may change it, while the material tests look at keyword state kept separately
 * by each renderer.
 */
#include "engine/scene/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/world_fixture.h"

namespace {

using engine::Camera;

class CameraTest : public testing_support::WorldTest {
protected:
    // The eye is away from the origin and both pitched and turned, so a projection that ignored
    // position or rotation would fail the tests below.
    CameraTest() {
        engine::SceneObject* o = world.CreateObject("Eye");
        o->transform().SetPosition({1, 2, 3});
        o->transform().SetEulerAngles({10, 30, 0});
        camera = o->AddBehaviour<Camera>();
    }
    // Owned by the world. It dangles once its object has been destroyed and a frame has run.
    Camera* camera;
    // The screen size in pixels that the first tests expect; it has to agree with the resolution
    // the fixture's world starts with.
    static constexpr float kW = 1080, kH = 2400;
};

TEST_F(CameraTest, APointStraightAheadLandsAtTheScreenCentre) {
    const auto& t = camera->transform();
    const glm::vec3 s = camera->WorldToScreenPoint(t.Position() + t.Forward() * 10.0f);
    EXPECT_NEAR(s.x, kW / 2, 1e-2);
    EXPECT_NEAR(s.y, kH / 2, 1e-2);
    // The depth is the distance along the view axis in world units, not a normalised depth value.
    EXPECT_NEAR(s.z, 10, 1e-4);
    const glm::vec3 v = camera->WorldToViewportPoint(t.Position() + t.Forward() * 10.0f);
    EXPECT_NEAR(v.x, 0.5, 1e-5);
    EXPECT_NEAR(v.y, 0.5, 1e-5);
}

TEST_F(CameraTest, TheFrustumEdgesMapToTheScreenEdges) {
    const auto& t = camera->transform();
    const float d = 7;
    // The field of view is the full vertical angle, so half of it spans from the axis to the top
    // edge at distance d.
    const float halfH = d * std::tan(glm::radians(camera->fieldOfView) / 2);
    // The horizontal extent follows from the aspect ratio, here 1080 / 2400 = 0.45 of the vertical
    // one.
    const float halfW = halfH * kW / kH;
    const glm::vec3 ahead = t.Position() + t.Forward() * d;
    struct Case {
        glm::vec3 world;
        glm::vec2 viewport;
    };
    // The last case mixes the axes: fully left gives x = 0, and half of the upper half gives y =
    // 0.5 + 0.25 = 0.75.
    const Case cases[] = {
        {ahead + t.Up() * halfH, {0.5f, 1}},
        {ahead - t.Up() * halfH, {0.5f, 0}},
        {ahead + t.Right() * halfW, {1, 0.5f}},  // +X is the right of the screen
        {ahead - t.Right() * halfW + t.Up() * halfH * 0.5f, {0, 0.75f}},
    };
    for (const Case& c : cases) {
        const glm::vec3 v = camera->WorldToViewportPoint(c.world);
        EXPECT_NEAR(v.x, c.viewport.x, 1e-4);
        EXPECT_NEAR(v.y, c.viewport.y, 1e-4);
        EXPECT_NEAR(v.z, d, 1e-4);
    }
    // The sign of z is what tells a point behind the camera from one in front.
    EXPECT_LT(camera->WorldToScreenPoint(t.Position() - t.Forward() * 3.0f).z, 0);  // behind
}

TEST_F(CameraTest, ViewMatrixPutsTheCameraAtTheOriginLookingAlongPlusZ) {
    const auto& t = camera->transform();
    const glm::mat4 view = camera->ViewMatrix();
    const glm::vec4 eye = view * glm::vec4(t.Position(), 1);
    const glm::vec4 ahead = view * glm::vec4(t.Position() + t.Forward() * 4.0f, 1);
    const glm::vec4 right = view * glm::vec4(t.Position() + t.Right(), 1);
    EXPECT_NEAR(glm::length(glm::vec3(eye)), 0, 1e-4);
    EXPECT_NEAR(ahead.z, 4, 1e-4);
    // View space keeps +X to the right while looking along +Z, so neither axis is flipped.
    EXPECT_NEAR(right.x, 1, 1e-4);
}

TEST_F(CameraTest, AnOrthographicCameraIgnoresDistance) {
    camera->orthographic = true;
    camera->orthographicSize = 5;
    const auto& t = camera->transform();
    // orthographicSize is half the visible height, so a point 5 above the axis is on the top edge
    // at either distance, while z still reports the distance.
    for (float d : {2.0f, 50.0f}) {
        const glm::vec3 v =
            camera->WorldToViewportPoint(t.Position() + t.Forward() * d + t.Up() * 5.0f);
        EXPECT_NEAR(v.y, 1, 1e-4);
        EXPECT_NEAR(v.z, d, 1e-3);
    }
}

TEST_F(CameraTest, ProjectionFollowsTheCurrentResolution) {
    const auto& t = camera->transform();
    const float d = 5;
    const float halfH = d * std::tan(glm::radians(camera->fieldOfView) / 2);
    const glm::vec3 ahead = t.Position() + t.Forward() * d;
    struct Case {
        int w, h;
    };
    for (Case c : {Case{1080, 2400}, Case{720, 1280}, Case{1280, 720}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // The camera isn't told about the change, so the projection must take the resolution as it
        // is at the time of the call.
        world.platform().SetResolution(c.w, c.h, true);
        // Only the width follows the aspect ratio; the vertical extent stays as it was. At 1280 by
        // 720 halfW is about 1.78 times halfH.
        const float halfW = halfH * static_cast<float>(c.w) / static_cast<float>(c.h);
        // The right edge at mid height and a point a quarter up and a quarter in from the left.
        const glm::vec3 edge = camera->WorldToScreenPoint(ahead + t.Right() * halfW);
        // The pixel tolerance grows with the screen size, so each resolution is held to the same
        // relative accuracy.
        EXPECT_NEAR(edge.x, c.w, 1e-2 * c.w);
        EXPECT_NEAR(edge.y, c.h / 2.0, 1e-3 * c.h);
        // Half of each half extent, left and down, is a quarter of the screen from the left and
        // the bottom, since y counts upwards.
        const glm::vec3 inner =
            camera->WorldToScreenPoint(ahead - t.Right() * (halfW / 2) - t.Up() * (halfH / 2));
        EXPECT_NEAR(inner.x, c.w / 4.0, 1e-3 * c.w);
        EXPECT_NEAR(inner.y, c.h / 4.0, 1e-3 * c.h);
        const glm::vec3 v = camera->WorldToViewportPoint(ahead + t.Right() * (halfW / 2));
        EXPECT_NEAR(v.x, 0.75, 1e-4);
    }
    // A narrower field of view spreads the same point further out.
    camera->fieldOfView = 30;
    const glm::vec3 v = camera->WorldToViewportPoint(ahead + t.Up() * (halfH / 2));
    // halfH still comes from the wider angle, whose half is 30 degrees. The ratio of tangents is
    // about 2.15, so the result is about 1.04: beyond the top edge, and not clamped to it.
    EXPECT_NEAR(v.y, 0.5 + 0.5 * std::tan(glm::radians(30.0)) / std::tan(glm::radians(15.0)) / 2,
                1e-4);
}

TEST_F(CameraTest, ScreenToWorldPointUndoesTheProjection) {
    const auto& t = camera->transform();
    const glm::vec3 points[] = {t.Position() + t.Forward() * 10.0f,
                                t.Position() + t.Forward() * 3.0f + t.Right() * 1.5f - t.Up(),
                                t.Position() + t.Forward() * 40.0f + t.Up() * 9.0f};
    for (bool orthographic : {false, true}) {
        camera->orthographic = orthographic;
        for (const glm::vec3& p : points) {
            // The round trip relies on z: the screen point carries the distance ahead, without
            // which x and y would fix only a line.
            const glm::vec3 back = camera->ScreenToWorldPoint(camera->WorldToScreenPoint(p));
            EXPECT_NEAR(glm::distance(back, p), 0, 1e-3) << (orthographic ? "ortho" : "persp");
        }
    }
}

TEST_F(CameraTest, MainPrefersTheTaggedActiveCamera) {
    // With no tagged camera, an untagged one is good enough.
    EXPECT_EQ(Camera::Main(), camera);
    engine::SceneObject* tagged = world.CreateObject("Main");
    tagged->SetTag("MainCamera");
    auto* main = tagged->AddBehaviour<Camera>();
    EXPECT_EQ(Camera::Main(), main);
    tagged->SetActive(false);
    EXPECT_EQ(Camera::Main(), camera);
    camera->object().SetActive(false);
    // Inactive cameras don't count even as a last resort, so the result can be null.
    EXPECT_EQ(Camera::Main(), nullptr);

    // Among equals the first created wins, whatever order they were switched on in; a
    // destroyed camera is gone.
    auto* later = world.CreateObject("Later")->AddBehaviour<Camera>();
    camera->object().SetActive(true);
    EXPECT_EQ(Camera::Main(), camera);
    // Disabling the behaviour alone is enough to take a camera out of the choice; its object stays
    // active.
    camera->SetEnabled(false);
    EXPECT_EQ(Camera::Main(), later);
    camera->SetEnabled(true);
    EXPECT_EQ(Camera::Main(), camera);
    world.Destroy(&camera->object());
    // Destruction takes effect during a frame, so one has to run before the choice is tested
    // again.
    Frames(1);
    EXPECT_EQ(Camera::Main(), later);
}

TEST(Material, KeywordsSwitchOnOnceAndOff) {
    engine::Material m;
    m.EnableKeyword("_EMISSION");
    m.EnableKeyword("_EMISSION");
    EXPECT_TRUE(m.IsKeywordEnabled("_EMISSION"));
    // Enabling twice stores the keyword once, so a single disable is enough to remove it.
    EXPECT_EQ(m.keywords.size(), 1u);
    m.DisableKeyword("_EMISSION");
    EXPECT_FALSE(m.IsKeywordEnabled("_EMISSION"));
    // Disabling a keyword that isn't set does nothing.
    m.DisableKeyword("_NONE");
    EXPECT_TRUE(m.keywords.empty());
}

class RenderSceneTest : public testing_support::WorldTest {};

TEST(MaterialInstanceTest, EachRendererFlashesOnItsOwn) {
    auto cfg = testing_support::TestConfig();
    // Template data is looked up beside this source file, using the path it was compiled under.
    cfg.assetsDir = std::filesystem::path(__FILE__).parent_path() / "data";
    engine::World world(cfg);
    world.LoadSceneFromText("Yard", R"({"objects": [{"template": "RdSoldier", "name": "A"},
                                                     {"template": "RdSoldier", "name": "B"}]})");
    const engine::Template& t = world.LoadTemplate("RdSoldier");
    // The third soldier comes from instantiating the template directly, so both ways of making
    // copies are compared.
    engine::SceneObject* c = world.Instantiate(t);
    std::vector<engine::SkinnedMeshRenderer*> bodies;
    for (engine::SceneObject* o :
         {world.FindByPath("A/Model"), world.FindByPath("B/Model"), c->Find("Model")}) {
        ASSERT_NE(o, nullptr);
        bodies.push_back(o->Get<engine::SkinnedMeshRenderer>());
        ASSERT_NE(bodies.back(), nullptr);
        // Looking up the base type must find the derived renderer as well.
        EXPECT_NE(o->Get<engine::MeshRenderer>(), nullptr);  // a kind of mesh renderer
    }
    EXPECT_EQ(bodies[0]->material.emissionColor, glm::vec4(1));
    // Switches the keyword on for one renderer at a time and looks at all three; a material shared
    // between copies would light up more than one.
    for (std::size_t hit = 0; hit < bodies.size(); ++hit) {
        SCOPED_TRACE(hit);
        bodies[hit]->material.EnableKeyword("_EMISSION");
        for (std::size_t i = 0; i < bodies.size(); ++i)
            EXPECT_EQ(bodies[i]->material.IsKeywordEnabled("_EMISSION"), i == hit);
        // Switched off again so that the next round starts with no keyword set.
        bodies[hit]->material.DisableKeyword("_EMISSION");
    }
}

TEST_F(RenderSceneTest, SceneDataCarriesMeshesMaterialsAndCameras) {
    world.LoadSceneFromText("Yard", R"({"objects": [
        {"name": "Car", "behaviours": [{"type": "MeshRenderer", "mesh": "capsule",
            "material": {"color": [1, 0, 0, 1], "emissionColor": [1, 1, 1, 1], "keywords": ["_EMISSION"]}}]},
        {"name": "Cam", "tag": "MainCamera", "behaviours": [{"type": "Camera", "fieldOfView": 40}]}
    ]})");
    // The part before the colon names the scene, the rest the path within it.
    auto* r = world.FindByPath("Yard:Car")->Get<engine::MeshRenderer>();
    EXPECT_EQ(r->mesh, "capsule");
    EXPECT_EQ(r->material.color, glm::vec4(1, 0, 0, 1));
    EXPECT_TRUE(r->material.IsKeywordEnabled("_EMISSION"));
    ASSERT_NE(Camera::Main(), nullptr);
    EXPECT_EQ(Camera::Main()->fieldOfView, 40);
    // The misspelt field "colour" must make loading fail with an error, not be passed over while
    // the default colour is used.
    EXPECT_THROW(world.LoadSceneFromText("Bad", R"({"objects": [{"name": "X", "behaviours": [
        {"type": "MeshRenderer", "material": {"colour": [1, 1, 1, 1]}}]}]})"),
                 engine::SceneDataError);
}

}  // namespace
