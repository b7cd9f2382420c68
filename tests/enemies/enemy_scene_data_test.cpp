/*
 * Loads enemies from JSON scene text instead of building them in code, and checks that fields,
 * references and event hooks arrive in the behaviours. One test plays a loaded soldier through to
 * its death; the others check how references resolve and how bad data fails. A failed load throws
 * SceneDataError, which names the object that holds the bad field and the field itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/utils.h"
#include "enemies/enemy_movement.h"
#include "enemy_fixture.h"
#include "engine/physics/physics.h"

namespace {

using enemy_test::EnemyTest;

// A soldier as a mission scene describes it; its death hook switches "Flag" off.
std::string SoldierScene(const std::string& coverDuration = "3") {
    // The argument is spliced in as raw JSON, so a caller can pass a number such as 3 or a quoted
    // string to provoke an error. The soldier is inactive in the data, so its fight starts when a
    // test activates it. References are written as paths and may name children described further
    // down, such as Soldier/Aim.
    return R"({"objects": [
        {"name": "Target", "position": [0, 1, -10]},
        {"name": "Flag"},
        {"name": "Bar", "behaviours": [{"type": "HealthBar", "scale": 0.5, "yOffset": 2}]},
        {"name": "Soldier", "tag": "Enemy", "active": false, "behaviours": [
            {"type": "EnemyBehaviour", "enemyType": 2, "enemyWithAnims": "Soldier/Model",
             "aimTarget": "Soldier/Aim", "waitBeforeShots": 0.5, "waitBetweenShots": 0.25,
             "noOfShotsPerStand": 2, "coverDuration": )" +
           coverDuration + R"(, "waitBeforeCover": 0.75,
             "modelRotationY": 0, "player": "Target", "isBoss": true, "isReady": true,
             "OnEnemyDeath": [{"target": "Flag", "op": "SceneObject.SetActive", "arg": false}]},
            {"type": "EnemyHealth", "health": 40, "enemyModel": "Soldier/Model",
             "healthBarLink": "Bar", "sfx": "enemy_death", "enemyMarker": "Soldier/Marker",
             "defaultOffsetValue": 2, "crouchedOffsetValue": 1},
            {"type": "EnemyWeaponBehaviour", "weapon": "Soldier/Model/Rifle",
             "bulletIndexInPooler": 1, "muzzleTransform": "Soldier/Model/Rifle/Muzzle",
             "shootVFX": null, "shootSFX": "enemy_death"},
            {"type": "PathMover"},
            {"type": "CapsuleCollider", "center": [0, 1, 0]},
            {"type": "Rigidbody", "isKinematic": true},
            {"type": "EnemyMovement"}],
         "children": [
            {"name": "Model", "behaviours": [{"type": "Animator"}, {"type": "SkinnedMeshRenderer"}],
             "children": [{"name": "Rifle", "children": [{"name": "Muzzle"}]}]},
            {"name": "Aim", "position": [0, 1.6, 0]},
            {"name": "Marker"}]}]})";
}

TEST_F(EnemyTest, ASoldierFromSceneDataFightsAndItsDeathHookReachesTheScene) {
    engine::Scene* scene = world.LoadSceneFromText("Mission", SoldierScene());
    engine::SceneObject* root = scene->Find("Soldier");
    ASSERT_TRUE(root);
    auto* brain = root->Get<EnemyBehaviour>();
    auto* health = root->Get<EnemyHealth>();
    EXPECT_EQ(brain->enemyType, EnemyType::FullDynamic);
    EXPECT_EQ(brain->aimTarget.get(), scene->Find("Soldier/Aim"));
    EXPECT_EQ(brain->noOfShotsPerStand, 2);
    EXPECT_TRUE(brain->isBoss);
    EXPECT_EQ(health->health, 40);
    EXPECT_EQ(root->Get<EnemyWeaponBehaviour>()->bulletIndexInPooler, 1);

    StartHud();
    root->SetActive(true);
    // The first shot is due after waitBeforeShots, 0.5 s, and the second 0.25 s later at about
    // 0.75 s. Stopping at 0.6 s therefore sees exactly one.
    Run(0.6);  // risen, and the first shot
    auto* anims = scene->Find("Soldier/Model")->Get<engine::Animator>();
    EXPECT_TRUE(anims->GetBool("Stand"));
    EXPECT_EQ(anims->TriggerCount("Shoot"), 1);
    // The damage equals the health of 40, so this one hit kills. The hook has run by the time the
    // call returns, since Flag is checked without another frame.
    health->TakeDamage(40);
    EXPECT_FALSE(scene->Find("Flag")->ActiveSelf());
    EXPECT_EQ(Utils::Coins(world), 10);
}

TEST_F(EnemyTest, ABadEnemyValueNamesTheObjectAndTheField) {
    try {
        // The raw string keeps its inner quotes, so the JSON holds the string "soon" where a
        // number belongs.
        world.LoadSceneFromText("Mission", SoldierScene(R"("soon")"));
        // Reached when no exception was thrown; FAIL records the failure and returns from the
        // test.
        FAIL() << "the scene loaded";
    } catch (const engine::SceneDataError& e) {
        EXPECT_EQ(e.object, "Soldier") << e.what();
        // A substring is searched for, so the reported field may carry more text around the name.
        EXPECT_NE(e.field.find("coverDuration"), std::string::npos) << e.field;
    }
}

// The enemy's movement names its own navigation-mesh path mover and agent; a name that points
// at an object without them fails the load at that field.
TEST_F(EnemyTest, EnemyMovementNamesTheNavigationMoverAndAgentOfTheSceneData) {
    // Like SoldierScene, this takes the agent as raw JSON, quotes included.
    const auto scene = [](const std::string& agent) {
        return R"({"objects": [{"name": "Flag"}, {"name": "Soldier", "behaviours": [
            {"type": "NavigationAgent"}, {"type": "NavigationPathMover"},
            {"type": "EnemyMovement", "navMovement": "Soldier", "navAgent": )" +
               agent + "}]}]}";
    };
    engine::Scene* s = world.LoadSceneFromText("Mission", scene(R"("Soldier")"));
    engine::SceneObject* root = s->Find("Soldier");
    auto* movement = root->Get<EnemyMovement>();
    // The data names an object, but the field ends up pointing at the behaviour of the matching
    // type on it.
    EXPECT_EQ(movement->navMovement.get(), root->Get<engine::NavigationPathMover>());
    EXPECT_EQ(movement->navAgent.get(), root->Get<engine::NavigationAgent>());
    try {
        // Flag exists but carries no NavigationAgent, so the load fails on the missing behaviour
        // and not on an unknown name. The error names Soldier, which holds the reference, and not
        // Flag.
        world.LoadSceneFromText("Mission", scene(R"("Flag")"));
        FAIL() << "the scene loaded";
    } catch (const engine::SceneDataError& e) {
        EXPECT_EQ(e.object, "Soldier") << e.what();
        EXPECT_NE(e.field.find("navAgent"), std::string::npos) << e.field;
    }
}

}  // namespace
