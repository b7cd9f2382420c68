/*
 * Checks how the camera rig follows the player by letting world frames pass and reading the rig's
 * own transform. The fixture's player controller and enemies are switched off and serve as plain
 * inputs, so a change of place or facing comes from the rig. Expected values rest on one rule: a
 * step closes speed times frame time of what is left, with 3 a second for the place and 1 for the
 * turn. The death flag is static and outlives a test, so it has to be put back.
 */
#include "player/camera_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/utils.h"
#include "enemies/enemy_behaviour.h"
#include "enemies/enemy_registry.h"
#include "engine/scene/scene_object.h"
#include "player/player_controller.h"
#include "support/world_fixture.h"

namespace {

// Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN, so it
// is clamped first. Neither vector may have zero length.
float Degrees(glm::vec3 a, glm::vec3 b) {
    return glm::degrees(
        std::acos(std::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f)));
}

// A rig 5 units behind a player at the origin who faces +Z, an enemy registry, and enemies that
// only stand where they are put. Frames are 1/60 s.
class CameraRigTest : public testing_support::WorldTest {
protected:
    CameraRigTest() {
        Utils::playerIsDead = false;
        registry = world.CreateObject("Registry")->AddBehaviour<EnemyRegistry>();
        player = world.CreateObject("Player");
        // Only its state is read here; it does not run.
        controller = player->AddBehaviour<PlayerController>();
        controller->SetEnabled(false);
        controller->playerState = IsCrouch;
        engine::SceneObject* rigObject = world.CreateObject("Rig");
        rigObject->transform().SetPosition({0, 0, -5});
        rig = rigObject->AddBehaviour<CameraController>();
        engine::SceneObject* pivot = world.CreateObject("Pivot", rigObject);
        rig->cam = world.CreateObject("Camera", pivot)->AddBehaviour<engine::Camera>();
        rig->target = player;
        rig->playerController = controller;
    }
    // The test that looks down on the dead player ends with the flag still set, and the next test
    // in the process would inherit it.
    ~CameraRigTest() override { Utils::playerIsDead = false; }

    // Stands an enemy at `at` and lists it `listed` times. The object stays inactive until its
    // behaviour is switched off, so the enemy never runs and keeps its place.
    EnemyBehaviour* Enemy(const std::string& name, glm::vec3 at, int listed = 1) {
        engine::SceneObject* o = world.CreateObject(name);
        o->SetActive(false);
        o->transform().SetPosition(at);
        auto* e = o->AddBehaviour<EnemyBehaviour>();
        e->SetEnabled(false);
        o->SetActive(true);
        for (int i = 0; i < listed; ++i) registry->RegisterEnemy(e);
        return e;
    }
    glm::vec3 RigForward() const { return rig->transform().Forward(); }
    glm::vec3 RigPosition() const { return rig->transform().Position(); }

    EnemyRegistry* registry = nullptr;
    engine::SceneObject* player = nullptr;
    PlayerController* controller = nullptr;
    CameraController* rig = nullptr;
};

// Worked by hand, z goes from -5 to -4.75 and then -4.5125, and the angle left to the enemy from
// 90 to 88.5 and then about 87.02 degrees. After 12 s more, both gaps are below the tolerances.
TEST_F(CameraRigTest, EachFrameClosesAShareOfTheGapToThePlayerAndOfTheTurn) {
    Enemy("Right", {10, 0, 0});
    Frames(1);
    // 3 x 1/60 of the 5 units; 1 x 1/60 of the quarter turn towards the enemy.
    EXPECT_NEAR(RigPosition().z, -5 + 5 * 3.0f / 60, 1e-4f);
    EXPECT_NEAR(Degrees(RigForward(), {0, 0, 1}), 90.0f / 60, 1e-2f);
    EXPECT_GT(RigForward().x, 0);
    Frames(1);
    const float gap = 5 * (1 - 3.0f / 60);
    EXPECT_NEAR(RigPosition().z, -gap * (1 - 3.0f / 60), 1e-4f);
    EXPECT_NEAR(Degrees(RigForward(), {1, 0, 0}), 90.0f * (59.0f / 60) * (59.0f / 60), 0.05f);
    Run(12);
    EXPECT_NEAR(glm::length(RigPosition()), 0, 1e-4f);
    EXPECT_NEAR(Degrees(RigForward(), {1, 0, 0}), 0, 0.05f);
}

TEST_F(CameraRigTest, TheFacingFollowsThePlayersState) {
    struct Case {
        const char* what;
        PlayerState state;
        bool dead;
        std::vector<glm::vec3> enemies;
        int gone;  // enemies listed once more and then destroyed
        glm::vec3 playerForward;
        bool followTilt;
        glm::vec3 facing;  // where the rig ends up looking
    };
    const glm::vec3 ahead{0, 0, 1};
    // With enemies listed, the facing in cover is the mean of their positions minus the player's.
    // In the destroyed-entry row the sum (8, 0, 10) over 2 entries gives (4, 0, 5), and taking off
    // the player's (0, 0, 10) leaves (4, 0, -5).
    const Case cases[] = {
        {"in cover without enemies: the player's forward",
         IsCrouch,
         false,
         {},
         0,
         glm::normalize(glm::vec3(1, 0, 1)),
         true,
         glm::normalize(glm::vec3(1, 0, 1))},
        {"shooting at one enemy above: the rig pitches up",
         IsShooting,
         false,
         {{0, 10, 10}},
         0,
         ahead,
         true,
         glm::normalize(glm::vec3(0, 1, 1))},
        {"in cover: the mean of the enemies",
         IsCrouch,
         false,
         {{10, 0, 10}, {-10, 0, 10}},
         0,
         {1, 0, 0},
         true,
         ahead},
        {"a destroyed entry still counts: pulled towards the origin",
         IsCrouch,
         false,
         {{8, 0, 10}},
         1,
         ahead,
         true,
         glm::normalize(glm::vec3(4, 0, -5))},
        {"running between covers: the running direction",
         IsSwitching,
         false,
         {{10, 0, 0}},
         0,
         {-1, 0, 0},
         true,
         {-1, 0, 0}},
        {"running without tilt: flattened",
         IsSwitching,
         false,
         {},
         0,
         glm::normalize(glm::vec3(0, -1, 1)),
         false,
         ahead},
        {"dead while running: straight down",
         IsSwitching,
         true,
         {{10, 0, 0}},
         0,
         ahead,
         true,
         {0, -1, 0}},
        {"dead in cover: straight down", IsCrouch, true, {{10, 0, 0}}, 0, ahead, true, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Destroying an enemy does not take it off this list, and a dead entry still counts in the
        // mean, so the last row's leftovers must go.
        registry->currentEnemies.clear();
        // In the destroyed-entry case the player stands at (0, 0, 10) so the origin pulls.
        const bool offset = c.gone > 0;
        player->transform().SetPosition(offset ? glm::vec3(0, 0, 10) : glm::vec3(0));
        player->transform().SetRotation(engine::Transform::LookRotation(c.playerForward));
        std::vector<engine::SceneObject*> made;
        for (std::size_t i = 0; i < c.enemies.size(); ++i)
            made.push_back(&Enemy("E" + std::to_string(i), c.enemies[i])->object());
        for (int i = 0; i < c.gone; ++i) {
            EnemyBehaviour* e = Enemy("Gone", {50, 50, 50});
            // Its old place must not count: with (50, 50, 50) in the sum the rig would look along
            // (29, 25, 20).
            world.Destroy(&e->object());
        }
        controller->playerState = c.state;
        Utils::playerIsDead = c.dead;
        rig->followTilt = c.followTilt;
        // The rig starts where the last row left it. 15 s shrink even a half turn to far less than
        // the 0.1 degrees allowed.
        Run(15);
        EXPECT_LT(Degrees(RigForward(), c.facing), 0.1f)
            << RigForward().x << " " << RigForward().y << " " << RigForward().z;
        for (engine::SceneObject* o : made) world.Destroy(o);
        Utils::playerIsDead = false;
    }
}

// Facing +X, the rig's right is -Z. Pitching down about that axis swings the forward from +X to -Y
// and the up from +Y to +X, so the old heading ends at the top.
TEST_F(CameraRigTest, LookingDownOnTheDeadPlayerKeepsTheHeadingAtTheTopOfThePicture) {
    player->transform().SetRotation(engine::Transform::LookRotation({1, 0, 0}));
    controller->playerState = IsSwitching;
    Run(15);
    ASSERT_LT(Degrees(RigForward(), {1, 0, 0}), 0.1f);
    Utils::playerIsDead = true;
    rig->PlayerDied();
    EXPECT_EQ(rig->cam->fieldOfView, 30);
    Frames(1);
    // A pure pitch: the rig's right stays where it was, so the picture does not spin.
    EXPECT_NEAR(Degrees(rig->transform().Right(), {0, 0, -1}), 0, 0.1f);
    Run(15);
    EXPECT_LT(Degrees(RigForward(), {0, -1, 0}), 0.1f);
    EXPECT_LT(Degrees(rig->transform().Up(), {1, 0, 0}), 0.1f);
}

// The facing tells two possible origins apart: from the player the enemy lies along +X, but from
// the rig it lies along (10, 0, 5), about 27 degrees off.
TEST_F(CameraRigTest, DoFollowFalseHoldsThePlaceButKeepsTurning) {
    Enemy("Right", {10, 0, 0});
    rig->DoFollow(false);
    EXPECT_EQ(rig->moveSpeed, 0);
    Run(15);
    EXPECT_EQ(RigPosition(), glm::vec3(0, 0, -5));
    // From where it stands the rig still faces along the enemies' direction from the player.
    EXPECT_LT(Degrees(RigForward(), {1, 0, 0}), 0.1f);
    rig->DoFollow(true);
    EXPECT_EQ(rig->moveSpeed, 3);
    Frames(1);
    EXPECT_NEAR(RigPosition().z, -5 + 5 * 3.0f / 60, 1e-4f);
}

TEST_F(CameraRigTest, TheUpdateModeDecidesWhenTheRigSteps) {
    rig->updateType = CameraController::UpdateType::ManualUpdate;
    Run(1);
    EXPECT_EQ(RigPosition(), glm::vec3(0, 0, -5));
    // A step of 0.1 s closes 3 x 0.1 of the gap, from -5 to -3.5. Steps of zero or less must
    // change nothing.
    rig->FollowTarget(0.1f);
    EXPECT_NEAR(RigPosition().z, -5 + 5 * 0.3f, 1e-4f);
    rig->FollowTarget(0);
    rig->FollowTarget(-1);
    EXPECT_NEAR(RigPosition().z, -5 + 5 * 0.3f, 1e-4f);

    // Each physics step of 0.02 s: two steps in a frame of 0.04 s.
    rig->updateType = CameraController::UpdateType::FixedUpdate;
    // Two steps close 0.06 each and leave -4.418; a single step of 0.04 s would leave -4.4, which
    // the tolerance tells apart.
    rig->transform().SetPosition({0, 0, -5});
    world.Frame(0.04);
    EXPECT_NEAR(RigPosition().z, -5 * (1 - 0.06f) * (1 - 0.06f), 1e-4f);

    // Without a target nothing moves.
    rig->target = nullptr;
    rig->updateType = CameraController::UpdateType::LateUpdate;
    rig->transform().SetPosition({0, 0, -5});
    Run(1);
    EXPECT_EQ(RigPosition(), glm::vec3(0, 0, -5));
}

TEST_F(CameraRigTest, APlayerSpinningFasterThanTheLimitHoldsTheTurn) {
    Frames(2);
    EXPECT_EQ(rig->currentTurnAmount, 1);
    // Half a turn a second about the vertical, twice the limit.
    for (int f = 0; f < 60; ++f) {
        // 0.0524 radians a frame is about 3 degrees, or 180 a second. Frame 0 is the heading the
        // player already has, so the spin starts without a jump.
        player->transform().SetRotation(
            engine::Transform::LookRotation({std::sin(f * 0.0524f), 0, std::cos(f * 0.0524f)}));
        Frames(1);
    }
    EXPECT_LT(rig->currentTurnAmount, 0.01f);
    Run(2);
    EXPECT_GT(rig->currentTurnAmount, 0.99f);
}

}  // namespace
