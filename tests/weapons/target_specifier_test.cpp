#include "weapons/target_specifier.h"

#include <gtest/gtest.h>

#include "weapons_fixture.h"

namespace {

using TargetSpecifierTest = weapons_test::StageTest;

TEST_F(TargetSpecifierTest, TheEnemyNearestAcrossTheScreenIsChosenAndAloneMarked) {
    Frames(1);
    EXPECT_EQ(TargetSpecifier::Instance.get(), aimAssist);
    EXPECT_EQ(aimAssist->currentTarget.get(), nullptr);  // nobody yet
    // Depth and height do not count: the nearer one on screen is farther away and higher up.
    EnemyBehaviour* left = AddEnemy("Left", 0.30f, 40, 6);
    EnemyBehaviour* right = AddEnemy("Right", 0.70f, 8);
    ASSERT_NEAR(cam->WorldToViewportPoint(left->aimTarget->transform().Position()).x, 0.30f, 1e-4f);
    StandUp(0.45f);
    EXPECT_EQ(aimAssist->currentTarget.get(), left->aimTarget.get());
    EXPECT_TRUE(Marked(left));
    EXPECT_FALSE(Marked(right));

    TouchAt(0.55f);
    Frames(1);
    EXPECT_EQ(aimAssist->currentTarget.get(), right->aimTarget.get());
    EXPECT_TRUE(Marked(right));
    EXPECT_FALSE(Marked(left));
}

TEST_F(TargetSpecifierTest, OnATieTheEnemyRegisteredFirstWins) {
    EnemyBehaviour* first = AddEnemy("First", 0.60f, 10, 3);
    AddEnemy("Second", 0.60f, 10, 0);  // the same column of the screen
    StandUp(0.5f);
    EXPECT_EQ(aimAssist->currentTarget.get(), first->aimTarget.get());
}

TEST_F(TargetSpecifierTest, TheChoiceIsRemadeOnlyWhileThePlayerStandsToShoot) {
    EnemyBehaviour* a = AddEnemy("A", 0.2f);
    EnemyBehaviour* b = AddEnemy("B", 0.8f);
    StandUp(0.1f);
    ASSERT_EQ(aimAssist->currentTarget.get(), a->aimTarget.get());

    // Carried to the next cover with the finger moved: the target stays until the player rises.
    player->SwicthState(IsSwitching);
    TouchAt(0.9f);
    Frames(1);
    player->SwicthState(IsCrouch);
    Frames(5);  // inside the rise lockout
    ASSERT_EQ(player->playerState, IsCrouch);
    EXPECT_EQ(aimAssist->currentTarget.get(), a->aimTarget.get());
    Frames(30);
    ASSERT_EQ(player->playerState, IsShooting);
    EXPECT_EQ(aimAssist->currentTarget.get(), b->aimTarget.get());

    // Risen, but with the player's object switched off: no new choice.
    player->object().SetActive(false);
    TouchAt(0.1f);
    Frames(1);
    EXPECT_EQ(aimAssist->currentTarget.get(), b->aimTarget.get());
}

TEST_F(TargetSpecifierTest, ACrouchedTargetLosesItsMarkerButStaysChosenUntilTheNextChoice) {
    EnemyBehaviour* e = AddEnemy("E", 0.5f);
    StandUp(0.5f);
    ASSERT_TRUE(Marked(e));
    Release();
    HealthOf(e).UpdateHealthBarPos(true);  // the enemy goes into cover
    Frames(1);
    EXPECT_FALSE(Marked(e));
    EXPECT_EQ(aimAssist->currentTarget.get(), e->aimTarget.get());
}

TEST_F(TargetSpecifierTest, DestroyedEnemiesAreSkippedAndNoEnemyMeansNoTarget) {
    EnemyBehaviour* gone = AddEnemy("Gone", 0.5f);
    EnemyBehaviour* stays = AddEnemy("Stays", 0.9f);
    Frames(1);
    world.Destroy(&gone->object());  // still listed: it never died
    StandUp(0.5f);
    ASSERT_EQ(registry->currentEnemies.size(), 2u);
    EXPECT_EQ(aimAssist->currentTarget.get(), stays->aimTarget.get());

    registry->UnRegisterEnemy(stays);
    Frames(1);
    EXPECT_EQ(aimAssist->currentTarget.get(), nullptr);
}

}  // namespace
