/*
 * Checks the enemy's fight loop by running a small world frame by frame and recording when the
 * soldier's animator flags and shots change. A test builds an inactive soldier with MakeSoldier,
 * sets its fields, activates it and compares what Watch returns with moments computed by At. Watch
 * counts from 1 at its own start, so the expected frames match only if it begins right after the
 * activation or release that starts the loop. The later tests look instead at rotations, the
 * registry and the error log.
 */
#include "enemies/enemy_behaviour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "enemy_fixture.h"

namespace {

using enemy_test::EnemyTest;
using enemy_test::Moment;
using enemy_test::Soldier;

// `what` at `seconds` after the soldier's first frame (frame 1).
Moment At(const char* what, double seconds) {
    // The first frame is number 1, so 0.5 s becomes 1 + 30 = 31. Rounding to the nearest frame,
    // where a plain cast would cut down, absorbs a product that lands just below a whole number.
    return {what, 1 + static_cast<int>(std::lround(seconds * 60))};
}

int Count(const std::vector<Moment>& moments, const std::string& what) {
    int n = 0;
    for (const auto& m : moments) n += m.what == what;
    return n;
}

// Expected times are running sums: the wait before shots, one wait between shots after each shot,
// then the wait before cover. The burst gives 0.5 + 3 * 0.25 + 0.75 = 2 s to the crouch, and 2 s
// of cover bring the next stand at 4. With no shots the first and last waits still count, 1 + 1 =
// 2. A static case is watched for less time than its next event needs, since an extra moment would
// break the comparison.
TEST_F(EnemyTest, CycleTimingByType) {
    struct Case {
        const char* name;
        EnemyType type;
        float before, between;
        int shots;
        float beforeCover, cover;
        double watch;
        std::vector<Moment> expected;
    };
    const std::vector<Case> cases = {
        {"static, defaults: exposed 3 s of every 8",
         EnemyType::Static,
         1,
         1,
         1,
         1,
         5,
         12,
         {At("stand", 0), At("shot", 1), At("crouch", 3), At("stand", 8), At("shot", 9),
          At("crouch", 11)}},
        {"static, a burst of three",
         EnemyType::Static,
         0.5f,
         0.25f,
         3,
         0.75f,
         2,
         6.5,
         {At("stand", 0), At("shot", 0.5), At("shot", 0.75), At("shot", 1), At("crouch", 2),
          At("stand", 4), At("shot", 4.5), At("shot", 4.75), At("shot", 5), At("crouch", 6)}},
        {"static, no shots per stand",
         EnemyType::Static,
         1,
         1,
         0,
         1,
         5,
         9.5,
         {At("stand", 0), At("crouch", 2), At("stand", 7), At("crouch", 9)}},
        // 10 s after the initial wait it leaves whatever it does and runs (one frame later).
        {"full dynamic, defaults",
         EnemyType::FullDynamic,
         1,
         1,
         1,
         1,
         5,
         14,
         {At("stand", 0),
          At("shot", 1),
          At("crouch", 3),
          At("stand", 8),
          At("shot", 9),
          {"run", At("", 10).frame + 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Soldier s = MakeSoldier(c.name, c.type);
        s.brain->isReady = true;
        s.brain->waitBeforeShots = c.before;
        s.brain->waitBetweenShots = c.between;
        s.brain->noOfShotsPerStand = c.shots;
        s.brain->waitBeforeCover = c.beforeCover;
        s.brain->coverDuration = c.cover;
        // The timing fields are set while the soldier is still inactive, so its first loop already
        // runs with them.
        s.Activate();
        // For the full dynamic case the 14 s also prove a negative: an uninterrupted loop would
        // crouch at 11 s.
        EXPECT_EQ(Watch(s, c.watch), c.expected);
        // The cases share one world, so the soldier is removed before the next one is built.
        world.Destroy(s.root);
    }
}

TEST_F(EnemyTest, InitialWaitEndsInTheFirstFrameIsReadyIsSet) {
    Soldier s = MakeSoldier("Waiter", EnemyType::Static);
    s.Activate();
    EXPECT_TRUE(Watch(s, 20).empty());  // never released: never stands, never shoots
    s.brain->isReady = true;
    // Frames count from the start of this second watch, so a stand in frame 1 shows that the
    // release takes effect without a frame of delay, even after 20 s of waiting.
    EXPECT_EQ(Watch(s, 1.5), (std::vector<Moment>{At("stand", 0), At("shot", 1)}));
}

TEST_F(EnemyTest, ChangeCoverAfterCutsABurstAndTheNextCoverStartsANewLoop) {
    Soldier s = MakeSoldier("Mover", EnemyType::FullDynamic);
    s.brain->isReady = true;
    s.brain->waitBeforeShots = 0.5f;
    s.brain->waitBetweenShots = 0.75f;  // shots at 0.5 + 0.75 k: the 13th at 9.5, then 10.25
    // 20 shots need 0.5 + 20 * 0.75 = 15.5 s, so the change of cover at 10 s falls inside the
    // burst and no crouch comes before it.
    s.brain->noOfShotsPerStand = 20;
    engine::WaypointPath* path = MakePath("MoverPath", {0, 0, 0}, 2, 5);
    s.mover->speed = 5;
    s.mover->SetPath(path);
    s.mover->Pause();  // standing at its first cover
    // Waypoint 1 is the second and last point, 5 units along +X, which a speed of 5 reaches in
    // about a second.
    s.mover->WaypointEvent(1).AddAction(s.root, "EnemyBehaviour.TakeCover");
    s.Activate();

    // 10.25 s is 615 frames, and the 14th shot would fall in frame 616, the first of the next
    // watch. A burst that was not cut would therefore turn up there as next[0] in place of the
    // stand.
    std::vector<Moment> fight = Watch(s, 10.25);
    std::vector<Moment> expected = {At("stand", 0)};
    for (int k = 0; k <= 12; ++k) expected.push_back(At("shot", 0.5 + 0.75 * k));
    expected.push_back({"run", At("", 10).frame + 1});
    EXPECT_EQ(fight, expected);
    // The run stops the facing; isShooting is left to the next crouch.
    EXPECT_FALSE(s.brain->rotateToward);
    EXPECT_TRUE(s.mover->IsMoving());

    // Runs on to the next waypoint, whose event puts it into cover and starts a new burst.
    std::vector<Moment> next = Watch(s, 2);
    ASSERT_GE(next.size(), 2u);
    EXPECT_EQ(next[0].what, "stand");
    // 30 frames are the 0.5 s of waitBeforeShots: the loop starts from its beginning and does not
    // resume the old burst.
    EXPECT_EQ(next[1], (Moment{"shot", next[0].frame + 30}));
    EXPECT_TRUE(capture.HasLog("Attack Started"));
    EXPECT_TRUE(s.mover->IsPaused());
    EXPECT_NEAR(s.root->transform().Position().x, 5, 1e-3f);
    // No second change of cover is scheduled.
    EXPECT_EQ(Count(Watch(s, 12), "run"), 0);
}

TEST_F(EnemyTest, HalfDynamicRunsFirstAndFightsOnlyFromCover) {
    Soldier s = MakeSoldier("Runner", EnemyType::HalfDynamic);
    s.brain->isReady = false;  // not needed by a runner
    engine::WaypointPath* path = MakePath("RunnerPath", {0, 0, 0}, 3, 2);
    s.mover->speed = 4;
    s.mover->SetPath(path);
    // Index 2 is the last of three points, at x = 2 * 2 = 4, about a second away at speed 4. The
    // 0.9 s watch below ends before the arrival, so the run stands alone in it.
    s.mover->WaypointEvent(2).AddAction(s.root, "EnemyBehaviour.TakeCover");
    s.Activate();

    std::vector<Moment> run = Watch(s, 0.9);
    EXPECT_EQ(run, (std::vector<Moment>{{"run", 2}}));  // 0.01 s after its first frame
    std::vector<Moment> fight = Watch(s, 2);
    ASSERT_GE(fight.size(), 2u);
    EXPECT_EQ(fight[0].what, "stand");
    // The wait before the first shot, left at its default of 1 s, counts from the stand and not
    // from the activation.
    EXPECT_EQ(fight[1], (Moment{"shot", fight[0].frame + 60}));
    EXPECT_TRUE(s.mover->IsPaused());
    EXPECT_NEAR(s.root->transform().Position().x, 4, 1e-3f);

    // Without a TakeCover event on its path it runs to the end and never fights.
    Soldier lost = MakeSoldier("Lost", EnemyType::HalfDynamic, {0, 0, 10});
    lost.mover->SetPath(MakePath("LostPath", {0, 0, 10}, 2, 2));
    lost.Activate();
    EXPECT_EQ(Watch(lost, 10), (std::vector<Moment>{{"run", 2}}));
}

TEST_F(EnemyTest, FacesThePlayerOnlyWhileStanding) {
    Soldier s = MakeSoldier("Facer", EnemyType::Static, {3, 0, 0});
    s.brain->isReady = true;
    s.brain->modelRotationY = 30;
    const glm::quat modelStart = glm::angleAxis(glm::radians(10.0f), glm::vec3(0, 1, 0));
    // A start pose other than identity tells a turn added to the model's own rotation from one
    // that replaces it: 10 + 30 degrees gives 40, not 30.
    s.anims->transform().SetLocalRotation(modelStart);
    s.Activate();
    Frames(2);
    const glm::vec3 toPlayer = glm::normalize(player->transform().Position() - glm::vec3(3, 0, 0));
    EXPECT_GT(glm::dot(s.root->transform().Forward(), toPlayer), 0.9999f);
    // The model turned by modelRotationY about its own up, on top of its first-frame pose.
    const glm::quat modelLocal = s.anims->transform().LocalRotation();
    const glm::quat turned = modelStart * glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0));
    // q and -q are the same rotation, so the sign of the dot product is dropped.
    EXPECT_GT(std::abs(glm::dot(modelLocal, turned)), 0.9999f);

    player->transform().SetPosition({3, 0, 20});  // the player moves: the enemy follows it
    Frames(1);
    EXPECT_GT(s.root->transform().Forward().z, 0.9999f);

    Run(3);  // crouched: back to the first-frame rotations, no more facing
    // Puts the player a quarter turn away from the start rotation, so a soldier that still faced
    // it could not pass the check below.
    player->transform().SetPosition({-20, 0, 0});
    Frames(1);
    EXPECT_GT(std::abs(glm::dot(s.root->transform().Rotation(), glm::quat(1, 0, 0, 0))), 0.9999f);
    EXPECT_GT(std::abs(glm::dot(s.anims->transform().LocalRotation(), modelStart)), 0.9999f);
}

TEST_F(EnemyTest, RidesAVehicleKeepingItsOwnRotation) {
    engine::SceneObject* truck = world.CreateObject("Truck");
    truck->transform().SetPosition({10, 1, 0});
    Soldier s = MakeSoldier("Rider", EnemyType::Static);
    s.brain->isReady = true;
    s.brain->onboard = true;
    s.brain->boardedVehicle = truck;
    s.Activate();
    for (int i = 0; i < 30; ++i) {
        // The vehicle moves before the frame runs, so the exact match shows that the rider takes
        // the position of the same frame and does not lag behind. The turn grows to 2.9 rad, which
        // the rider must not inherit if it is to face the player.
        truck->transform().SetPosition({10, 1, static_cast<float>(i)});
        truck->transform().SetRotation(
            glm::angleAxis(0.1f * static_cast<float>(i), glm::vec3(0, 1, 0)));
        Frames(1);
        EXPECT_EQ(s.root->transform().Position(), truck->transform().Position());
    }
    const glm::vec3 toPlayer =
        glm::normalize(player->transform().Position() - s.root->transform().Position());
    // The bound is looser than in the facing test and leaves room for the height: the player is 1
    // unit lower at about 50 units, so a level gaze still gives about 0.9998.
    EXPECT_GT(glm::dot(s.root->transform().Forward(), toPlayer), 0.999f);
}

TEST_F(EnemyTest, EveryActivationRegistersAndAnnouncesTheSpawn) {
    Soldier s = MakeSoldier("Twice", EnemyType::Static);
    int spawns = 0;
    s.brain->OnEnemySpawn.AddListener([&spawns] { ++spawns; });
    s.Activate();
    Frames(1);
    s.root->SetActive(false);
    s.Activate();
    EXPECT_EQ(spawns, 2);
    // Switching the object off does not take its entry out, and registering again adds another, so
    // the same brain is listed twice.
    EXPECT_EQ(registry->GetAllCurrentEnemies(), (std::vector<EnemyBehaviour*>{s.brain, s.brain}));
}

TEST_F(EnemyTest, BadSceneDataStopsOnlyTheEnemyItConcerns) {
    Soldier good = MakeSoldier("Good", EnemyType::Static, {-5, 0, 0});
    good.brain->isReady = true;
    Soldier noModel = MakeSoldier("NoModel", EnemyType::Static, {5, 0, 0});
    noModel.brain->isReady = true;
    // Clears just the link; the animator stays in the scene, so its trigger count can still be
    // read below.
    noModel.brain->enemyWithAnims = nullptr;
    Soldier badType = MakeSoldier("BadType", EnemyType::Static, {0, 0, 5});
    badType.brain->enemyType = static_cast<EnemyType>(7);
    for (const Soldier* s : {&good, &noModel, &badType}) s->Activate();
    // All three soldiers run in these frames, so the shot at 1 s shows that the other two did not
    // hold up the good one.
    EXPECT_EQ(Count(Watch(good, 1.5), "shot"), 1);
    EXPECT_TRUE(capture.HasLogContaining("\"NoModel\" stopped: enemyWithAnims is not set",
                                         engine::LogLevel::Error));
    EXPECT_TRUE(
        capture.HasLogContaining("\"BadType\": enemyType 7 is none of", engine::LogLevel::Error));
    EXPECT_EQ(noModel.anims->TriggerCount("Shoot"), 0);
    EXPECT_EQ(badType.anims->TriggerCount("Shoot"), 0);

    // No registry in the scene: the activation says so and the enemy still runs its loop.
    registry->object().SetActive(false);
    // The fixture's registry pointer must not be used from here on.
    world.Destroy(&registry->object());
    Frames(1);
    Soldier orphan = MakeSoldier("Orphan", EnemyType::Static);
    orphan.brain->isReady = true;
    orphan.Activate();
    EXPECT_TRUE(
        capture.HasLogContaining("EnemyRegistry.Instance is not set", engine::LogLevel::Error));
    EXPECT_EQ(Count(Watch(orphan, 1.5), "shot"), 1);
}

}  // namespace
