/*
 * Checks when a hit hurts the player, what the health bar shows and how a death travels on. Hits
 * go straight into TakeDamage, while the situation around them is set through the touch input, the
 * player's state and static flags, with frames in between for the behaviours to notice. A death is
 * observed at its far ends, the animator's trigger and the camera's field of view, with the level
 * outcome linking the two.
 */
#include "player/player_health.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utils.h"
#include "enemies/health_bar.h"
#include "engine/motion/animator.h"
#include "engine/scene/view.h"
#include "hud/audio_manager.h"
#include "hud/hud_scene.h"
#include "level/game_state_manager1.h"
#include "player/camera_controller.h"
#include "player/input_manager.h"
#include "player/player_controller.h"

namespace {

// The player in cover with its health bar, next to the level outcome that hears its death.
class PlayerHealthTest : public hud_test::HudTest {
public:
    PlayerHealthTest() {
        input = world.CreateObject("Touch")->AddBehaviour<InputManager>();
        engine::SceneObject* rig = world.CreateObject("Rig");
        world.CreateObject("Pivot", rig);
        camera = world.CreateObject("Camera", rig)->AddBehaviour<engine::Camera>();
        auto* rigBehaviour = rig->AddBehaviour<CameraController>();
        rigBehaviour->cam = camera;

        engine::SceneObject* p = world.CreateObject("Player");
        // Inactive until a test wakes it, so the links below and the chosen character are in place
        // before its first frame.
        p->SetActive(false);
        animator = p->AddBehaviour<engine::Animator>();
        controller = p->AddBehaviour<PlayerController>();
        health = p->AddBehaviour<PlayerHealth>();
        controller->inputManager = input;
        controller->playerAnimator = animator;
        engine::SceneObject* plain = world.CreateObject("Plain", p);  // renderer on the model
        plainBody = plain->AddBehaviour<engine::SkinnedMeshRenderer>();
        engine::SceneObject* rigged = world.CreateObject("Rigged", p);  // renderer below it
        riggedBody =
            world.CreateObject("Body", rigged)->AddBehaviour<engine::SkinnedMeshRenderer>();
        // Only a plain renderer, which is not the character's skin.
        engine::SceneObject* bare = world.CreateObject("Bare", p);
        bareProp = bare->AddBehaviour<engine::MeshRenderer>();
        // The order matters: tests choose a character by its index here, 0 for plain, 1 for rigged
        // and 2 for bare.
        controller->playerModels = {plain, rigged, bare};
        bar = world.CreateObject("Bar")->AddBehaviour<HealthBar>();
        bar->scale = 0.8f;
        health->healthBarLink = bar;
        health->defaultOffsetValue = 2;
        health->crouchedOffsetValue = 1;
        player = p;

        auto* outcome = world.CreateObject("Outcome")->AddBehaviour<GameStateManager1>();
        outcome->player = controller;
        outcome->cameraController = rigBehaviour;
        world.CreateObject("Audio")->AddBehaviour<AudioManager>();
    }

    // Into cover with the finger down: risen once the 0.5 s lockout has passed.
    void Rise() {
        player->SetActive(true);
        StartHud();
        controller->SwicthState(IsCrouch);
        input->OnPointerDown({{10, 20}, {0, 0}, 0, nullptr});
        Run(0.6);
        ASSERT_EQ(controller->playerState, IsShooting);
    }
    bool Lit(const engine::MeshRenderer* r) const {
        return r->material.IsKeywordEnabled("_EMISSION");
    }

    InputManager* input = nullptr;
    engine::Camera* camera = nullptr;
    engine::SceneObject* player = nullptr;
    engine::Animator* animator = nullptr;
    PlayerController* controller = nullptr;
    PlayerHealth* health = nullptr;
    engine::SkinnedMeshRenderer* plainBody = nullptr;
    engine::SkinnedMeshRenderer* riggedBody = nullptr;
    engine::MeshRenderer* bareProp = nullptr;
    HealthBar* bar = nullptr;
};

// The rows share one player and build on each other. Winning clears the finger's hold, and the
// last two rows take the player out of the risen state, so they follow the rows that must refuse a
// hit while it is risen. A scale of 0 means a hidden bar; in cover it stays at 0.8 although the
// player cannot be hurt.
TEST_F(PlayerHealthTest, HurtOnlyWhileRisenInNormalPlay) {
    Rise();
    struct Case {
        const char* situation;
        void (*set)(PlayerHealthTest&);
        bool hurt;
        float scale;
    };
    const std::vector<Case> cases = {
        {"risen", [](PlayerHealthTest&) {}, true, 0.8f},
        {"paused", [](PlayerHealthTest&) { Utils::paused = true; }, false, 0},
        {"fading between patches", [](PlayerHealthTest&) { Utils::isSwitchingPatches = true; },
         false, 0},
        {"level won",
         [](PlayerHealthTest&) { GameStateManager1::Instance->isLevelCompleted = true; }, false, 0},
        {"crouched",
         [](PlayerHealthTest& t) {
             t.input->OnPointerUp({{10, 20}, {0, 0}, 0, nullptr});
         },
         false, 0.8f},
        {"running between covers", [](PlayerHealthTest& t) { t.controller->SwicthState(0); }, false,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        c.set(*this);
        Frames(1);
        const int before = health->health;
        health->TakeDamage(10);
        EXPECT_EQ(health->health, c.hurt ? before - 10 : before);
        EXPECT_EQ(health->invincible, !c.hurt);
        EXPECT_EQ(bar->scale, c.scale);
        Utils::paused = Utils::isSwitchingPatches = false;
        GameStateManager1::Instance->isLevelCompleted = false;
    }
    // Just the first row costs 10 of the 100 points.
    EXPECT_EQ(health->health, 90);
}

// A frame takes half of what is left to the target: from 2 towards 1 that gives 1.5, then 1.25.
// Once risen, about 30 frames of the second remain, and halving that often leaves far less than
// 1e-4.
TEST_F(PlayerHealthTest, TheBarSlidesDownInCoverAndUpWhenRisen) {
    bar->yOffset = 2;
    player->SetActive(true);
    controller->SwicthState(IsCrouch);
    Frames(1);
    EXPECT_NEAR(bar->yOffset, 1.5f, 1e-5f);
    Frames(1);
    EXPECT_NEAR(bar->yOffset, 1.25f, 1e-5f);
    input->OnPointerDown({{10, 20}, {0, 0}, 0, nullptr});
    Run(1);
    EXPECT_EQ(controller->playerState, IsShooting);
    EXPECT_NEAR(bar->yOffset, 2, 1e-4f);
}

// Reaching exactly 0 already counts as death. A later hit on the dead player must neither lower
// the health nor fire the trigger again.
TEST_F(PlayerHealthTest, TheHitThatUsesTheLastPointReportsTheDeathOnce) {
    Rise();
    health->health = 30;
    health->TakeDamage(30);
    EXPECT_EQ(health->health, 0);
    EXPECT_TRUE(Utils::playerIsDead);
    EXPECT_EQ(animator->TriggerCount("Death"), 1);
    EXPECT_EQ(camera->fieldOfView, 30);
    Frames(1);
    health->TakeDamage(30);
    EXPECT_EQ(health->health, 0);
    EXPECT_EQ(animator->TriggerCount("Death"), 1);
}

// 20 - 50 must end at 0, not at -30, and still report the death.
TEST_F(PlayerHealthTest, MoreDamageThanLeftStopsAtZero) {
    Rise();
    health->health = 20;
    health->TakeDamage(50);
    EXPECT_EQ(health->health, 0);
    EXPECT_EQ(animator->TriggerCount("Death"), 1);
}

// A flash lasts 0.05 s, three frames. The first hit's would end on frame 3 and the second's, begun
// after frame 2, ends on frame 5, so being lit on frame 4 shows that the later hit extended it.
TEST_F(PlayerHealthTest, TheSelectedCharacterFlashesUntilTheLastHitsOwnEnd) {
    Utils::SelectedCharacterIndex(world, 1);  // its renderer sits below the model
    Rise();
    health->TakeDamage(1);
    Frames(2);  // 0.033 s
    health->TakeDamage(1);
    Frames(2);
    EXPECT_TRUE(Lit(riggedBody));
    Frames(1);  // 0.05 s after the second hit
    EXPECT_FALSE(Lit(riggedBody));
    EXPECT_FALSE(Lit(plainBody));
}

TEST_F(PlayerHealthTest, AModelWithoutASkinLightsNothingAndIsHurtAlike) {
    // Chosen before Rise, because the player's first frame is the one that applies the choice.
    Utils::SelectedCharacterIndex(world, 2);
    Rise();
    health->TakeDamage(10);
    EXPECT_EQ(health->health, 90);
    EXPECT_FALSE(Lit(plainBody));
    EXPECT_FALSE(Lit(riggedBody));
    EXPECT_FALSE(Lit(bareProp));
    EXPECT_FALSE(capture.HasLogContaining("PlayerHealth", engine::LogLevel::Error));
}

}  // namespace
