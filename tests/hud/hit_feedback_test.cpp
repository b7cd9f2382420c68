// What the player reads of the fight on the overlay: the ring over the enemy the gun is on, and
// the red edge of a hit with the low-health warning.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "enemies/enemy_health.h"
#include "engine/scene/view.h"
#include "hud/damage_vignette.h"
#include "hud/target_reticle.h"
#include "hud_scene.h"
#include "player/player_health.h"
#include "weapons/target_specifier.h"

namespace {

using engine::SceneObject;

// A camera at the origin looking along +Z, the aim assist (asleep: the test makes its choice),
// an enemy 10 units ahead whose aim point stands 1.3 units up, and the ring on the canvas.
class TargetReticleTest : public hud_test::HudTest {
protected:
    TargetReticleTest() {
        SceneObject* cam = world.CreateObject("Camera");
        cam->SetTag("MainCamera");
        camera = cam->AddBehaviour<engine::Camera>();
        aimAssist = world.CreateObject("AimAssist")->AddBehaviour<TargetSpecifier>();
        aimAssist->SetEnabled(false);
        enemy = world.CreateObject("Enemy");
        enemy->transform().SetPosition({2, 0, 10});
        aim = world.CreateObject("AimTarget", enemy);
        aim->transform().SetLocalPosition({0, 1.3f, 0});
        health = enemy->AddBehaviour<EnemyHealth>();
        health->enemyMarker = world.CreateObject("Marker", enemy);
        ring = Widget<engine::RectTransform>("Reticle", nullptr, false);
        reticle = world.CreateObject("Feedback")->AddBehaviour<TargetReticle>();
        reticle->reticle = ring;
        reticle->canvas = canvas;
        StartHud();
    }
    glm::vec2 OnCanvas(const glm::vec3& world) const {
        return canvas->ScreenToCanvas(glm::vec2(camera->WorldToScreenPoint(world)));
    }

    engine::Camera* camera = nullptr;
    TargetSpecifier* aimAssist = nullptr;
    SceneObject* enemy = nullptr;
    SceneObject* aim = nullptr;
    EnemyHealth* health = nullptr;
    engine::RectTransform* ring = nullptr;
    TargetReticle* reticle = nullptr;
};

TEST_F(TargetReticleTest, RingsTheMarkedTargetAndOnlyIt) {
    aimAssist->currentTarget = aim;
    health->canMark = true;
    Frames(1);
    ASSERT_TRUE(ring->object().ActiveSelf());
    const glm::vec2 expected = OnCanvas(aim->transform().Position());
    EXPECT_NEAR(ring->anchoredPosition.x, expected.x, 0.5f);
    EXPECT_NEAR(ring->anchoredPosition.y, expected.y, 0.5f);
    EXPECT_GT(ring->anchoredPosition.x, 0) << "the enemy stands right of the middle";
    // It follows the enemy as it moves.
    enemy->transform().SetPosition({-3, 0, 10});
    Frames(1);
    EXPECT_LT(ring->anchoredPosition.x, 0);

    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const std::vector<Case> hidden{
        {"crouched, so no longer marked", [&] { health->UpdateHealthBarPos(true); }},
        {"dead", [&] { health->TakeDamage(1000); }},
        {"no target chosen", [&] { aimAssist->currentTarget = nullptr; }},
        {"behind the camera",
         [&] {
             enemy->transform().SetPosition({0, 0, -10});
         }},
    };
    for (const Case& c : hidden) {
        SCOPED_TRACE(c.name);
        enemy->transform().SetPosition({2, 0, 10});
        health->UpdateHealthBarPos(false);
        aimAssist->currentTarget = aim;
        health->canMark = true;
        Frames(1);
        ASSERT_TRUE(ring->object().ActiveSelf() || health->isDead);
        c.make();
        Frames(1);
        EXPECT_FALSE(ring->object().ActiveSelf());
    }
}

// The player's health on its own object, watched by the red edge and the warning.
class DamageVignetteTest : public hud_test::HudTest {
protected:
    DamageVignetteTest() {
        player = world.CreateObject("Player")->AddBehaviour<PlayerHealth>();
        edge = Widget<engine::CanvasGroup>("Edge");
        edge->alpha = 0;
        warning = Panel("LowHealth", false);
        vignette = world.CreateObject("Feedback")->AddBehaviour<DamageVignette>();
        vignette->playerHealth = player;
        vignette->vignette = edge;
        vignette->lowHealthWarning = warning;
        StartHud();
    }
    void Hit(int damage) {
        player->health -= damage;
        Frames(1);
    }

    PlayerHealth* player = nullptr;
    engine::CanvasGroup* edge = nullptr;
    SceneObject* warning = nullptr;
    DamageVignette* vignette = nullptr;
};

TEST_F(DamageVignetteTest, EachHitLightsTheEdgeAndBelowAThirdTheWarningStays) {
    Frames(10);
    EXPECT_EQ(edge->alpha, 0);
    Hit(10);
    EXPECT_FLOAT_EQ(edge->alpha, vignette->hitAlpha);
    Run(vignette->hitFadeSeconds / 2);
    EXPECT_GT(edge->alpha, 0.2f);
    EXPECT_LT(edge->alpha, vignette->hitAlpha);
    Run(vignette->hitFadeSeconds);
    EXPECT_EQ(edge->alpha, 0);
    EXPECT_FALSE(warning->ActiveSelf());

    // 34 of 100 is not below a third; 33 is.
    Hit(56);
    EXPECT_FALSE(warning->ActiveSelf());
    Hit(1);
    EXPECT_TRUE(warning->ActiveSelf());
    EXPECT_FLOAT_EQ(edge->alpha, vignette->hitAlpha);
    Run(1);
    EXPECT_FLOAT_EQ(edge->alpha, vignette->lowHealthAlpha);
    // A hit while low still flashes over the resting edge.
    Hit(5);
    EXPECT_FLOAT_EQ(edge->alpha, vignette->hitAlpha);
    Run(1);
    EXPECT_TRUE(warning->ActiveSelf());
    // Health that does not drop flashes nothing.
    player->health += 2;
    Frames(1);
    EXPECT_FLOAT_EQ(edge->alpha, vignette->lowHealthAlpha);
    // Dead: the failure panel takes over, the warning goes.
    Hit(player->health);
    EXPECT_FALSE(warning->ActiveSelf());
}

}  // namespace
