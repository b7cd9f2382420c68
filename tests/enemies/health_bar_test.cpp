#include "enemies/health_bar.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "enemies/bar_facing_aid.h"
#include "enemies/bar_follow_aid.h"
#include "engine/scene/view.h"
#include "engine/scene/world.h"
#include "gun_fixture.h"
#include "support/world_fixture.h"

namespace {

// Hit points for a bar to read.
class BarHealthProbe : public engine::Behaviour {
    IC_BEHAVIOUR(BarHealthProbe)
public:
    int32_t health = 100;
};
IC_REGISTER(BarHealthProbe, t) {
    t.Field("health", &BarHealthProbe::health);
}

// A width-matched canvas on the 1080 x 2400 test screen (a canvas unit is a pixel) and a main
// camera at the origin looking along +Z. Frames are 1/60 s unless a test says otherwise.
// The bar templates sit in tests/enemies/data, next to the guns' rounds.
class HealthBarTest : public ::testing::Test {
protected:
    HealthBarTest() : world(enemy_test::GunConfig()) {
        world.AddObserver(&capture);
        canvasObject = world.CreateObject("Canvas");
        canvas = canvasObject->AddBehaviour<engine::Canvas>();
        canvas->matchWidthOrHeight = 0;
        canvasObject->AddBehaviour<engine::RectTransform>();
        engine::SceneObject* eye = world.CreateObject("Main Camera");
        eye->SetTag("MainCamera");
        camera = eye->AddBehaviour<engine::Camera>();
    }
    ~HealthBarTest() override { world.RemoveObserver(&capture); }

    struct Soldier {
        engine::SceneObject* root;
        BarHealthProbe* probe;
        HealthBar* bar;
    };
    // A soldier at `at` with a bar on the test template reading its health, configured by
    // `setup` before it wakes (as scene data would be).
    Soldier MakeSoldier(const std::string& name, glm::vec3 at,
                        const std::function<void(HealthBar&)>& setup = {}) {
        engine::SceneObject* root = world.CreateObject(name);
        root->SetActive(false);
        root->transform().SetPosition(at);
        auto* probe = root->AddBehaviour<BarHealthProbe>();
        auto* bar = root->AddBehaviour<HealthBar>();
        bar->HealthbarPrefab.name = "TestBar";
        bar->healthLink.targetScript = probe;
        bar->healthLink.fieldName = "health";
        if (setup) setup(*bar);
        root->SetActive(true);
        return {root, probe, bar};
    }
    void Frames(int n, double step = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i) world.Frame(step);
    }
    // The canvas point of a world point, worked out from the camera's own projection.
    glm::vec2 Expected(glm::vec3 world) const {
        const glm::vec3 s = camera->WorldToScreenPoint(world);
        return glm::vec2(s) - glm::vec2(540, 1200);
    }
    static float Alpha(const HealthBar& b) { return b.canvasGroup->alpha; }
    static float Trail(const HealthBar& b) { return b.backGround->FillAmount(); }
    static float Fill(const HealthBar& b) { return b.healthVolume->FillAmount(); }
    int LinesContaining(const std::string& part) const {
        int n = 0;
        for (const auto& l : capture.log) n += l.text.find(part) != std::string::npos;
        return n;
    }

    engine::World world;
    testing_support::Capture capture;
    engine::SceneObject* canvasObject = nullptr;
    engine::Canvas* canvas = nullptr;
    engine::Camera* camera = nullptr;
};

TEST_F(HealthBarTest, BuildsFromTheTemplateAndFollowsItsObject) {
    engine::SceneObject* panel = world.CreateObject("PausePanel", canvasObject);
    panel->AddBehaviour<engine::RectTransform>();
    Soldier far = MakeSoldier("Far", {0, 0, 10}, [](HealthBar& b) { b.yOffset = 2; });
    Soldier near = MakeSoldier("Near", {-1, 0, 5});
    Frames(1);

    engine::SceneObject* root = canvasObject->Find("HealthbarRoot");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->ChildCount(), 2u);
    for (engine::SceneObject* bar : root->Children()) EXPECT_EQ(bar->Name(), "HealthBar");
    // Drawn before the canvas's other widgets, so a panel covers the bars.
    EXPECT_EQ(canvasObject->Children(), (std::vector<engine::SceneObject*>{root, panel}));
    HealthBar& b = *far.bar;
    EXPECT_EQ(b.healthbar->object().Parent(), root);
    EXPECT_EQ(b.healthbarSize, glm::vec2(200, 20));
    EXPECT_EQ(b.GetDefaultHealth(), 100);
    EXPECT_EQ(b.GetCurrentHealth(), 100);
    EXPECT_EQ(Alpha(b), 1);
    EXPECT_FALSE(b.canvasGroup->interactable);
    EXPECT_FALSE(b.canvasGroup->blocksRaycasts);
    EXPECT_TRUE(b.healthInfo->resizeTextForBestFit);
    EXPECT_EQ(b.healthInfo->resizeTextMinSize, 1);
    EXPECT_EQ(b.healthInfo->resizeTextMaxSize, 500);

    // Over the head (origin plus yOffset), also after the soldier moves.
    for (glm::vec3 to : {glm::vec3(0, 0, 10), glm::vec3(3, 1, 12)}) {
        far.root->transform().SetPosition(to);
        Frames(1);
        const glm::vec2 at = b.healthbar->CanvasPosition();
        const glm::vec2 want = Expected(to + glm::vec3(0, 2, 0));
        EXPECT_NEAR(at.x, want.x, 0.01f);
        EXPECT_NEAR(at.y, want.y, 0.01f);
    }

    // The nearer bar is drawn last, over the other; it changes when the far one comes nearer.
    EXPECT_EQ(root->Children().back(), &near.bar->healthbar->object());
    far.root->transform().SetPosition({0, 0, 2});
    Frames(2);
    EXPECT_EQ(root->Children().back(), &far.bar->healthbar->object());
    // Touches go through the bars.
    EXPECT_EQ(engine::UIEventSystem::Of(world).HitTest(
                  canvas->CanvasToScreen(far.bar->healthbar->CanvasPosition())),
              nullptr);
}

TEST_F(HealthBarTest, SizesByDistanceAndPlacesTheNumbers) {
    struct Case {
        bool keepSize;
        float scale;
        glm::vec2 sizeOffsets;
        float distance;
        glm::vec2 size;
    };
    // The template is 200 x 20.
    const Case cases[] = {
        {true, 1, {0, 0}, 10, {20, 2}},  {true, 1, {0, 0}, 20, {10, 1}},
        {true, 2, {0, 0}, 10, {40, 4}},  {true, 1, {100, -100}, 10, {200.0f / 9, 20.0f / 11}},
        {false, 4, {0, 0}, 10, {50, 5}}, {false, 4, {0, 0}, 30, {50, 5}},
        {true, 0, {0, 0}, 10, {0, 0}},  // how the pause hides the bars
    };
    Soldier s = MakeSoldier("S", {0, 0, 10}, [](HealthBar& b) { b.healthInfoSize = 20; });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keepSize << " " << c.scale << " " << c.distance);
        s.bar->keepSize = c.keepSize;
        s.bar->scale = c.scale;
        s.bar->sizeOffsets = c.sizeOffsets;
        s.root->transform().SetPosition({0, 0, c.distance});
        Frames(1);
        EXPECT_NEAR(s.bar->camDistance, c.distance, 1e-4f);
        EXPECT_NEAR(s.bar->healthbar->sizeDelta.x, c.size.x, 1e-3f);
        EXPECT_NEAR(s.bar->healthbar->sizeDelta.y, c.size.y, 1e-3f);
        // The numbers' box is twice the bar (healthInfoSize 20 tenths).
        const auto* info = s.bar->healthInfo->object().Get<engine::RectTransform>();
        EXPECT_NEAR(info->sizeDelta.x, 2 * c.size.x, 1e-3f);
        EXPECT_NEAR(info->sizeDelta.y, 2 * c.size.y, 1e-3f);
    }

    // At 10 units and scale 1 the bar is 2 high and the box 4: above the bar's centre by 3.
    s.bar->keepSize = true;
    s.bar->scale = 1;
    s.bar->sizeOffsets = glm::vec2(0);
    s.root->transform().SetPosition({0, 0, 10});
    const auto* info = s.bar->healthInfo->object().Get<engine::RectTransform>();
    struct Place {
        HealthInfoAlignment alignment;
        glm::vec2 at;
    };
    for (Place p :
         {Place{HealthInfoAlignment::top, {0, 3}}, Place{HealthInfoAlignment::center, {0, 0}},
          Place{HealthInfoAlignment::bottom, {0, -3}}}) {
        s.bar->healthInfoAlignment = p.alignment;
        Frames(1);
        EXPECT_NEAR(info->anchoredPosition.x, p.at.x, 1e-4f);
        EXPECT_NEAR(info->anchoredPosition.y, p.at.y, 1e-4f);
    }

    // The numbers: the current hit points, then the full ones.
    EXPECT_EQ(s.bar->healthInfo->text, "");
    s.bar->showHealthInfo = true;
    s.probe->health = 40;
    Frames(1);
    EXPECT_EQ(s.bar->healthInfo->text, "40 / 100");
}

// A hit keeps the bar at full alpha for 1 s of game time, then fades it by 0.1 a frame to 0.7;
// back at full health it rises to 1 again. Checked at several points of a mission, at 1/60 s.
TEST_F(HealthBarTest, AHitHoldsFullAlphaForASecondThenFadesToTheHurtAlpha) {
    Soldier s = MakeSoldier("S", {0, 0, 10});
    Frames(1);
    for (double start : {0.0, 0.35, 7.3, 61.7}) {
        SCOPED_TRACE(start);
        while (world.time().Now() < start) Frames(1);
        ASSERT_NEAR(Alpha(*s.bar), 1, 1e-6f);
        s.probe->health = 60;
        for (int f = 1; f <= 60; ++f) {
            Frames(1);
            ASSERT_EQ(Alpha(*s.bar), 1) << "frame " << f;
        }
        for (float want : {0.9f, 0.8f, 0.7f, 0.7f, 0.7f}) {
            Frames(1);
            EXPECT_NEAR(Alpha(*s.bar), want, 1e-5f);
        }
        // A second hit while hurt shows full alpha again at once and holds it anew.
        s.probe->health = 50;
        Frames(1);
        EXPECT_EQ(Alpha(*s.bar), 1);
        Frames(62);
        EXPECT_NEAR(Alpha(*s.bar), 0.7f, 1e-5f);
        // Healed to full, it rises to full alpha.
        s.probe->health = 100;
        for (float want : {0.8f, 0.9f, 1.0f, 1.0f}) {
            Frames(1);
            EXPECT_NEAR(Alpha(*s.bar), want, 1e-5f);
        }
    }
}

// Fills move once per physics step (0.02 s here: one step a frame).
TEST_F(HealthBarTest, TheDamageFillTrailsTheHealthFillAtAHundredPointsASecond) {
    Soldier s = MakeSoldier("S", {0, 0, 10});
    Frames(1, 0.02);
    EXPECT_EQ(Fill(*s.bar), 1);
    EXPECT_EQ(Trail(*s.bar), 1);
    s.probe->health = 60;
    // It jumps to 0.1 above the health fill and runs down by 0.02 a step.
    for (int step = 1; step <= 5; ++step) {
        Frames(1, 0.02);
        EXPECT_NEAR(Fill(*s.bar), 0.6f, 1e-6f);
        EXPECT_NEAR(Trail(*s.bar), 0.7f - 0.02f * static_cast<float>(step), 1e-5f) << step;
    }
    Frames(2, 0.02);
    EXPECT_EQ(Trail(*s.bar), Fill(*s.bar));

    // Healing above the first value makes that the full value: the bar is full again.
    s.probe->health = 150;
    Frames(1, 0.02);
    EXPECT_EQ(s.bar->GetDefaultHealth(), 150);
    Frames(1, 0.02);
    EXPECT_EQ(Fill(*s.bar), 1);
    EXPECT_EQ(Trail(*s.bar), 1);
    s.probe->health = 75;
    Frames(1, 0.02);
    EXPECT_NEAR(Fill(*s.bar), 0.5f, 1e-6f);
}

// The trailing fill runs down in steps of 2 / full hit points; the step that lands on the health
// fill must end it there, although the sum of float steps lands a hair above it.
TEST_F(HealthBarTest, TheDamageFillStopsOnTheHealthFillNeverAStepBelowIt) {
    struct Case {
        int full, hit;
        int steps;  // 0.1 of trail in steps of 2 / full
    };
    const Case cases[] = {{100, 60, 5}, {100, 35, 5}, {100, 94, 3}, {100, 4, 5}, {80, 40, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hit << " of " << c.full);
        Soldier s = MakeSoldier("S", {0, 0, 10}, [&](HealthBar& b) {
            static_cast<BarHealthProbe*>(b.healthLink.targetScript.get())->health = c.full;
        });
        Frames(1, 0.02);
        s.probe->health = c.hit;
        const float fill = static_cast<float>(c.hit) / static_cast<float>(c.full);
        for (int step = 1; step <= 12; ++step) {
            Frames(1, 0.02);
            ASSERT_GE(Trail(*s.bar), Fill(*s.bar) - 1e-5f) << "step " << step;
            if (step < c.steps) {
                ASSERT_GT(Trail(*s.bar), fill + 1e-3f) << "step " << step;
            } else if (step == c.steps) {
                ASSERT_NEAR(Trail(*s.bar), Fill(*s.bar), 1e-5f) << "landed on it";
            } else {
                ASSERT_EQ(Trail(*s.bar), Fill(*s.bar)) << "step " << step;
            }
        }
        world.Destroy(s.root);
        Frames(1, 0.02);
    }
}

TEST_F(HealthBarTest, ADeadSoldiersBarStaysUntilItsDamageFillIsGoneThenFades) {
    Soldier s = MakeSoldier("S", {0, 0, 10});
    Frames(1, 0.02);
    s.probe->health = -5;
    int frames = 0;
    while (Trail(*s.bar) > 0 && frames < 100) {
        Frames(1, 0.02);
        ++frames;
        EXPECT_EQ(s.probe->health, 0) << "the bar writes 0 into a negative health";
        EXPECT_EQ(Fill(*s.bar), 0);
        if (Trail(*s.bar) > 0) {
            EXPECT_EQ(Alpha(*s.bar), 1) << frames;
        }
    }
    // 0.1 of trail at 0.02 a step.
    EXPECT_GE(frames, 5);
    EXPECT_LE(frames, 6);
    float last = Alpha(*s.bar);
    for (int f = 0; f < 12; ++f) {
        Frames(1, 0.02);
        EXPECT_NEAR(Alpha(*s.bar), std::max(0.0f, last - 0.1f), 1e-5f);
        last = Alpha(*s.bar);
    }
    EXPECT_EQ(Alpha(*s.bar), 0);
}

TEST_F(HealthBarTest, FarOffScreenAndBehindTheCameraHideTheBar) {
    struct Case {
        const char* what;
        glm::vec3 at;
        bool atOnce;  // hidden in the frame it gets there, not faded
    };
    const Case cases[] = {
        {"beyond drawDistance", {0, 0, 15}, false},
        {"off the side of the screen", {40, 0, 10}, false},
        {"behind the camera", {1, 0, -10}, true},
    };
    Soldier s = MakeSoldier("S", {0, 0, 8}, [](HealthBar& b) { b.DrawOFFDistance = true; });
    Frames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.root->transform().SetPosition({0, 0, 8});
        Frames(12);
        ASSERT_EQ(Alpha(*s.bar), 1);
        const glm::vec2 before = s.bar->healthbar->CanvasPosition();
        s.root->transform().SetPosition(c.at);
        Frames(1);
        if (c.atOnce) {
            EXPECT_EQ(Alpha(*s.bar), 0);
            // It keeps its place rather than showing at the mirrored point.
            EXPECT_EQ(s.bar->healthbar->CanvasPosition(), before);
        } else {
            EXPECT_NEAR(Alpha(*s.bar), 0.9f, 1e-5f);
            Frames(9);
            EXPECT_NEAR(Alpha(*s.bar), 0, 1e-5f);
        }
        Frames(3);
        EXPECT_EQ(Alpha(*s.bar), 0);
    }
    // Back in view it fades in again.
    s.root->transform().SetPosition({0, 0, 8});
    Frames(1);
    EXPECT_NEAR(Alpha(*s.bar), 0.1f, 1e-5f);
}

TEST_F(HealthBarTest, AWrongFieldNameIsOneLineAndTheBarShowsNothing) {
    Soldier s = MakeSoldier("S", {0, 0, 10}, [](HealthBar& b) { b.healthLink.fieldName = "hp"; });
    Frames(30);
    EXPECT_EQ(LinesContaining("has no field \"hp\""), 1);
    EXPECT_EQ(s.bar->GetCurrentHealth(), 0);
    EXPECT_EQ(Fill(*s.bar), 0);
    EXPECT_EQ(Trail(*s.bar), 0);
    EXPECT_EQ(Alpha(*s.bar), 0);
    EXPECT_EQ(s.probe->health, 100);
}

TEST_F(HealthBarTest, WithoutATemplateOrACanvasTheBarIsNotBuilt) {
    Soldier plain = MakeSoldier("Plain", {0, 0, 10},
                                [](HealthBar& b) { b.HealthbarPrefab = engine::TemplateRef(); });
    Frames(3);
    EXPECT_EQ(LinesContaining("HealthBar on \"Plain\": HealthbarPrefab is empty"), 1);
    EXPECT_EQ(canvasObject->Find("HealthbarRoot"), nullptr);
    plain.bar->SetScale(0.5f);
    plain.bar->SetScale(-1);
    EXPECT_EQ(plain.bar->scale, 0.5f);

    // A template without the parts is reported when the bar is built; nothing else happens.
    MakeSoldier("Partless", {0, 0, 10}, [](HealthBar& b) { b.HealthbarPrefab.name = "PlainRect"; });
    Frames(3);
    EXPECT_EQ(LinesContaining("the bar template has no child \"Health\""), 1);

    world.Destroy(canvasObject);
    Frames(1);
    const std::size_t before = capture.log.size();
    Soldier lost = MakeSoldier("Lost", {0, 0, 10});
    Frames(3);
    EXPECT_EQ(LinesContaining("HealthBar on \"Lost\": the scene has no active canvas"), 1);
    EXPECT_EQ(lost.bar->healthbar.get(), nullptr);
    // One more line says the building failed, and the frames after say nothing.
    EXPECT_EQ(capture.log.size(), before + 2);
}

TEST_F(HealthBarTest, SceneDataLinksTheBarToAnotherBehavioursField) {
    world.LoadSceneFromText("Yard", R"({"objects": [
        {"name": "Soldier", "position": [0, 0, 10], "behaviours": [
          {"type": "BarHealthProbe", "health": 80},
          {"type": "HealthBar", "HealthbarPrefab": "TestBar", "yOffset": 1.5,
           "healthLink": {"targetScript": "Soldier", "fieldName": "health"},
           "healthInfoAlignment": 0, "showHealthInfo": true,
           "alphaSettings": {"defaultAlpha": 0.5, "onHit": {"duration": 0.5, "fadeSpeed": 0.25}}}]}
    ]})");
    auto* bar = world.FindByPath("Yard:Soldier")->Get<HealthBar>();
    Frames(1);
    EXPECT_EQ(bar->GetDefaultHealth(), 80);
    EXPECT_EQ(bar->healthInfo->text, "80 / 80");
    EXPECT_EQ(bar->healthInfoAlignment, HealthInfoAlignment::top);
    EXPECT_EQ(bar->alphaSettings.onHit.onHitAlpha, 1);
    world.FindByPath("Yard:Soldier")->Get<BarHealthProbe>()->health = 40;
    Frames(30);
    EXPECT_EQ(Alpha(*bar), 1);
    Frames(1);
    EXPECT_NEAR(Alpha(*bar), 0.75f, 1e-5f);
    Frames(1);
    EXPECT_NEAR(Alpha(*bar), 0.5f, 1e-5f);
}

TEST_F(HealthBarTest, BarTestKeepsItsRectangleOverTheBox) {
    engine::SceneObject* box = world.CreateObject("Box");
    box->transform().SetPosition({2, -1, 12});
    engine::SceneObject* rectObject = world.CreateObject("Rect", canvasObject);
    auto* rect = rectObject->AddBehaviour<engine::RectTransform>();
    auto* aid = world.CreateObject("Aid")->AddBehaviour<BarTest>();
    aid->healthBar = rect;
    aid->box = box;
    aid->offsetVector = {0, 30};
    Frames(1);
    const glm::vec2 want = Expected(box->transform().Position()) + glm::vec2(0, 30);
    EXPECT_NEAR(rect->anchoredPosition.x, want.x, 0.01f);
    EXPECT_NEAR(rect->anchoredPosition.y, want.y, 0.01f);
}

// A bar in the world keeps square to the view of the camera it names (the main camera without
// one), and says what it turned by; a still camera costs no turn and no line.
TEST_F(HealthBarTest, WorldHealthBarTestTurnsItsBarSquareToTheCameraAndLogsTheVectors) {
    camera->transform().SetEulerAngles({0, 30, 0});
    world.LoadSceneFromText("Yard", R"({"objects": [
        {"name": "Overlook", "position": [5, 8, -4], "rotation": [40, -20, 0],
         "behaviours": [{"type": "Camera"}]},
        {"name": "Bar", "position": [1, 2, 10], "behaviours": [{"type": "WorldHealthBarTest"}]},
        {"name": "Watched", "position": [-2, 0, 6],
         "behaviours": [{"type": "WorldHealthBarTest", "cam": "Overlook"}]}
    ]})");
    engine::SceneObject* bar = world.FindByPath("Yard:Bar");
    engine::SceneObject* watched = world.FindByPath("Yard:Watched");
    const engine::Transform& overlook = world.FindByPath("Yard:Overlook")->transform();
    auto facing = [](const engine::Transform& a, const engine::Transform& b) {
        return glm::length(a.Forward() - b.Forward()) < 1e-5f &&
               glm::length(a.Up() - b.Up()) < 1e-5f;
    };
    Frames(1);
    EXPECT_TRUE(facing(bar->transform(), camera->transform()));
    EXPECT_TRUE(facing(watched->transform(), overlook));
    EXPECT_EQ(LinesContaining("WorldHealthBarTest on \"Bar\": to the camera (-1.000, -2.000, "
                              "-10.000), camera forward (0.500, 0.000, 0.866)"),
              1);
    EXPECT_EQ(LinesContaining("WorldHealthBarTest on \"Watched\""), 1);

    Frames(5);
    EXPECT_EQ(LinesContaining("WorldHealthBarTest on"), 2) << "nothing moved";

    camera->transform().SetEulerAngles({-15, 0, 0});
    Frames(1);
    EXPECT_TRUE(facing(bar->transform(), camera->transform()));
    EXPECT_EQ(LinesContaining("WorldHealthBarTest on \"Bar\""), 2);
    EXPECT_EQ(LinesContaining("WorldHealthBarTest on \"Watched\""), 1);

    // Without any camera the bar says so and stays as it is.
    world.Destroy(&camera->object());
    world.Destroy(world.FindByPath("Yard:Overlook"));
    Frames(1);
    const glm::quat before = bar->transform().Rotation();
    Frames(1);
    EXPECT_GE(LinesContaining("WorldHealthBarTest needs a main camera"), 1);
    EXPECT_EQ(bar->transform().Rotation(), before);
}

}  // namespace
