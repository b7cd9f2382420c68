#include "enemies/enemy_health.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utils.h"
#include "enemy_fixture.h"
#include "engine/scene/assets.h"
#include "weapons/cam_recoil.h"
#include "weapons/explosion.h"

namespace {

using enemy_test::EnemyTest;
using enemy_test::Soldier;

class EnemyHealthTest : public EnemyTest {
protected:
    EnemyHealthTest() {
        // The recorded events are not part of the fixture, and HitSounds counts whatever the list
        // holds, so it has to start empty.
        engine::Audio::NullDevice().events.clear();
        soldier = MakeSoldier("Soldier", EnemyType::Static, {0, -2, 10});
        soldier.brain->isReady = true;
        soldier.health->sfx = {engine::Assets::FindClip("enemy_death")};
        soldier.health->OnHit.AddListener([this] { ++hits; });
        soldier.brain->OnEnemyDeath.AddListener([this] { ++deaths; });
    }
    // Stands up at once, crouches at 3 s, stands again at 8 s (the default cycle).
    void ActivateAndStand() {
        soldier.Activate();
        Frames(2);
    }
    int HitSounds() const {
        int n = 0;
        for (const auto& e : engine::Audio::NullDevice().events)
            n += e.kind == engine::AudioEvent::Kind::OneShot && e.clip == "enemy_death";
        return n;
    }

    // Holds plain pointers, which are not cleared when the soldier is destroyed: a test that runs
    // past the removal must keep a Ref or leave them alone.
    Soldier soldier;
    int hits = 0, deaths = 0;
};

TEST_F(EnemyHealthTest, HitsTakePointsAndTheLastOneKillsOnce) {
    StartHud();
    Utils::Coins(world, 40);
    ActivateAndStand();
    soldier.health->health = 100;
    for (int i = 0; i < 3; ++i) {
        soldier.health->TakeDamage(30);
        EXPECT_TRUE(soldier.Lit());
        Frames(4);
        EXPECT_FALSE(soldier.Lit());
    }
    EXPECT_EQ(soldier.health->health, 10);
    EXPECT_EQ(hits, 3);
    EXPECT_EQ(HitSounds(), 3);
    EXPECT_EQ(deaths, 0);

    soldier.health->TakeDamage(30);  // more than is left: 0, not below
    EXPECT_EQ(soldier.health->health, 0);
    EXPECT_TRUE(soldier.health->isDead);
    EXPECT_EQ(hits, 4);
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(registry->GetAllCurrentEnemies().empty());
    EXPECT_EQ(Utils::Coins(world), 50);  // the bounty, through the cash sign
    EXPECT_EQ(ui->coinsAmountText->text, "50");
    EXPECT_TRUE(ui->cashSign->object().Child(0).Get<engine::TweenAnimation>()->IsPlaying());

    // Dead is final: no hook, no sound, no flash, no second bounty.
    Frames(4);
    soldier.health->TakeDamage(30);
    EXPECT_EQ(hits, 4);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(HitSounds(), 4);
    EXPECT_FALSE(soldier.Lit());
    EXPECT_EQ(Utils::Coins(world), 50);
}

TEST_F(EnemyHealthTest, CrouchedOnlyABossCanBeHurt) {
    // The ordinary soldier's health goes 100, 90, 90, 80 and the boss's 100, 90, 80, 70.
    for (bool boss : {false, true}) {
        SCOPED_TRACE(boss ? "boss" : "ordinary");
        Soldier s = MakeSoldier(boss ? "Boss" : "Grunt", EnemyType::Static);
        s.brain->isReady = true;
        s.brain->isBoss = boss;
        s.health->health = 100;
        s.Activate();
        Frames(2);
        s.health->TakeDamage(10);  // standing: both are hurt
        EXPECT_EQ(s.health->health, 90);
        // The crouch at 3 s: invincible from the first frame after the cover begins.
        Run(3 - 1.0 / 60);
        // 2 + 179 frames make 181, the crouch frame. Invincibility follows the posture one frame
        // behind, so it is still off here and comes on in frame 182.
        EXPECT_TRUE(s.anims->GetBool("Crouch"));
        EXPECT_FALSE(s.health->invincible);
        Frames(1);
        EXPECT_EQ(s.health->invincible, !boss);
        s.health->TakeDamage(10);
        EXPECT_EQ(s.health->health, boss ? 80 : 90);
        // Standing again at 8 s: vulnerable from the first frame after.
        Run(5 - 1.0 / 60);
        // 182 + 299 = 481, the stand frame, with the same delay of one frame on the way out.
        EXPECT_TRUE(s.anims->GetBool("Stand"));
        EXPECT_EQ(s.health->invincible, !boss);
        Frames(1);
        EXPECT_FALSE(s.health->invincible);
        s.health->TakeDamage(10);
        EXPECT_EQ(s.health->health, boss ? 70 : 80);
        world.Destroy(s.root);
    }
}

TEST_F(EnemyHealthTest, DeathRemovesTheEnemyThreeSecondsLaterAndStopsItsLoop) {
    StartHud();
    ActivateAndStand();
    // The Ref turns empty when the object is destroyed, which the plain soldier.root cannot show.
    engine::Ref<engine::SceneObject> root = soldier.root;
    soldier.health->health = 5;
    soldier.health->TakeDamage(5);
    EXPECT_FALSE(soldier.anims->Enabled());
    EXPECT_EQ(soldier.brain->SequenceCount(), 0);
    // Killed in frame 2, the soldier would have fired in frame 61, so an unchanged count after 179
    // more frames shows that the loop has ended.
    const int shots = soldier.anims->TriggerCount("Shoot");
    Run(3 - 1.0 / 60);
    EXPECT_TRUE(root);
    EXPECT_EQ(soldier.anims->TriggerCount("Shoot"), shots);
    Frames(1);
    EXPECT_FALSE(root);
}

TEST_F(EnemyHealthTest, ListedTwiceLeavesOneEntryAfterDeath) {
    StartHud();
    soldier.Activate();
    soldier.root->SetActive(false);
    soldier.Activate();
    Frames(2);
    soldier.health->TakeDamage(1000);
    EXPECT_EQ(registry->GetAllCurrentEnemies(), (std::vector<EnemyBehaviour*>{soldier.brain}));
    EXPECT_EQ(Utils::Coins(world), 10);
    // Once destroyed, the entry left behind reads empty.
    Run(3);
    EXPECT_EQ(registry->GetAllCurrentEnemies(), (std::vector<EnemyBehaviour*>{nullptr}));
}

TEST_F(EnemyHealthTest, MarkerFollowsTheAimAssistWhileStandingAndNeverOnTheDead) {
    StartHud();
    ActivateAndStand();
    EXPECT_FALSE(soldier.marker->ActiveSelf());  // hidden on the first frame
    soldier.health->canMark = true;
    Frames(1);
    EXPECT_TRUE(soldier.marker->ActiveSelf());
    Run(3);  // crouched: hidden, and the aim assist must choose it again
    EXPECT_FALSE(soldier.marker->ActiveSelf());
    EXPECT_FALSE(soldier.health->canMark);
    // Ends in frame 483, two after the second stand: standing alone does not bring the marker back
    // once canMark has been cleared.
    Run(5);
    EXPECT_FALSE(soldier.marker->ActiveSelf());

    soldier.health->Mark(true);
    EXPECT_TRUE(soldier.marker->ActiveSelf());
    soldier.health->TakeDamage(1000);
    EXPECT_FALSE(soldier.marker->ActiveSelf());
    soldier.health->Mark(true);
    EXPECT_FALSE(soldier.marker->ActiveSelf());
}

TEST_F(EnemyHealthTest, BarHidesWhilePausedAndSlidesWithThePosture) {
    soldier.bar->yOffset = 2;
    ActivateAndStand();
    Utils::paused = true;
    Frames(1);
    EXPECT_EQ(soldier.bar->scale, 0);
    Utils::paused = false;
    Frames(1);
    EXPECT_EQ(soldier.bar->scale, 0.8f);  // the first frame's scale

    // Four frames have run, the paused one included, and 177 more reach the crouch in frame 181.
    // From then on a 1/60 s frame covers half of what is left to the crouched offset 1: 2, 1.5,
    // 1.25.
    Run(3 - 3.0 / 60);  // the frame after the crouch: half-way, then half of the rest
    Frames(1);
    EXPECT_NEAR(soldier.bar->yOffset, 1.5f, 1e-5f);
    Frames(1);
    EXPECT_NEAR(soldier.bar->yOffset, 1.25f, 1e-5f);

    // A long frame (more than 1/30 s) lands on the target at once.
    world.Frame(0.05);
    EXPECT_EQ(soldier.bar->yOffset, 1);
}

TEST_F(EnemyHealthTest, ASecondHitKeepsTheFlashOnUntilItsOwnEnd) {
    ActivateAndStand();
    soldier.health->TakeDamage(1);
    Frames(2);  // 0.033 s
    EXPECT_TRUE(soldier.Lit());
    // At the next check 4 frames have passed since the first hit and 2 since this one, so a light
    // that is still on must belong to the second.
    soldier.health->TakeDamage(1);
    Frames(2);  // past the first flash's end
    EXPECT_TRUE(soldier.Lit());
    Frames(1);  // 0.05 s after the second hit
    EXPECT_FALSE(soldier.Lit());
}

TEST_F(EnemyHealthTest, MissingPartsAreToldOnceAndTheKillStillCounts) {
    StartHud();
    soldier.health->healthBarLink = nullptr;
    soldier.health->enemyMarker = nullptr;
    soldier.health->enemyModel = soldier.marker;  // no renderer there
    world.Destroy(soldier.gun);
    ActivateAndStand();
    Run(0.5);
    int barLines = 0;
    for (const auto& l : capture.log) barLines += l.text.find("healthBarLink") != std::string::npos;
    EXPECT_EQ(barLines, 1);
    EXPECT_TRUE(capture.HasLogContaining("enemyMarker is not set", engine::LogLevel::Error));

    soldier.health->TakeDamage(1000);
    EXPECT_TRUE(capture.HasLogContaining("enemyModel has no skinned mesh renderer",
                                         engine::LogLevel::Error));
    EXPECT_TRUE(capture.HasLogContaining("Death on \"Soldier\": enemyWeaponBehaviour is not set",
                                         engine::LogLevel::Error));
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(Utils::Coins(world), 10);
}

// A vehicle's blast kills through cover, within its radius only, and counts each death once.
TEST_F(EnemyHealthTest, ABlastReachesCrouchedEnemiesWithinItsRadiusOnly) {
    world.CreateObject("Shake")->AddBehaviour<CamRecoil>();
    Soldier nearGrunt = MakeSoldier("Near", EnemyType::Static, {1, 0, 0});
    Soldier farGrunt = MakeSoldier("Far", EnemyType::Static, {6, 0, 0});
    for (const Soldier* s : {&nearGrunt, &farGrunt}) {
        s->brain->isReady = true;
        s->health->health = 100;
        s->Activate();
    }
    Run(3.1);  // both crouched in cover: a round would do nothing
    ASSERT_TRUE(nearGrunt.health->invincible);
    nearGrunt.health->TakeDamage(40);
    EXPECT_EQ(nearGrunt.health->health, 100);

    // Spawned somewhere else and then moved beside the squad, as a vehicle places its burst.
    engine::SceneObject* boom = world.CreateObject("Boom");
    boom->transform().SetPosition({30, 0, 0});
    boom->SetActive(false);
    Explosion* blast = boom->AddBehaviour<Explosion>();
    blast->blastRadius = 4;
    blast->blastDamage = 150;
    boom->SetActive(true);
    boom->transform().SetPosition({0, 0, 0});
    Frames(1);
    EXPECT_TRUE(nearGrunt.health->isDead);
    EXPECT_EQ(nearGrunt.health->health, 0);
    EXPECT_FALSE(farGrunt.health->isDead);
    EXPECT_EQ(farGrunt.health->health, 100);
    EXPECT_EQ(registry->GetAllCurrentEnemies().size(), 1u);
}

}  // namespace
