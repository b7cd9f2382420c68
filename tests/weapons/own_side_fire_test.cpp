// The fight demo's collision layers as shipped: a shooter's rounds pass through its own side (the
// player's through the player, the soldiers' through soldiers) and still meet the other side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/motion/path.h"
#include "engine/scene/registry.h"
#include "player/player_health.h"
#include "support/world_fixture.h"
#include "weapons/object_pooler.h"

namespace {

using engine::SceneObject;

// Counts the rounds of each template that touch its object.
class RoundProbe : public engine::Behaviour {
    IC_BEHAVIOUR(RoundProbe)
public:
    int pistolRounds = 0, rifleRounds = 0, heavyRounds = 0;
    void OnTriggerEnter(SceneObject& other) override {
        pistolRounds += other.Name() == "PistolRound";
        rifleRounds += other.Name() == "RifleRound";
        heavyRounds += other.Name() == "HeavyRound";
    }
};
IC_REGISTER(RoundProbe, t) {
    (void)t;
}

// The fight demo's pools: the soldiers' rifle rounds, the heavy rounds of the captain, the
// sniper and the turret, and the player's pistol rounds.
constexpr int kRiflePool = 0, kHeavyPool = 1, kPistolPool = 2;

class OwnSideFireTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        ASSERT_NE(world.LoadSceneNow("FightDemo"), nullptr);
        player = world.FindByPath("Player");
        ASSERT_NE(player, nullptr);
        mover = player->Get<engine::PathMover>();
        for (int i = 0; i < 20 * 60 && !mover->IsMoving(); ++i) Frames(1);
        ASSERT_TRUE(mover->IsMoving()) << "the path mover never carried the player";
        pooler = world.Find<ObjectPooler>();
        ASSERT_NE(pooler, nullptr);
    }
    // A round of pool `pool` at chest height inside `shooter`, flying along its facing, as a gun
    // held close to the body fires it.
    void FireFrom(SceneObject& shooter, int pool) {
        SceneObject* round = pooler->GetNextObjectInPool(pool);
        ASSERT_NE(round, nullptr);
        PlaceProjectile(*round, shooter.transform().Position() + glm::vec3(0, 1.2f, 0),
                        shooter.transform().Rotation());
    }
    // Fires a round from `pool` inside `shooter` every sixth frame for `frames` frames.
    void Volley(SceneObject& shooter, int pool, int frames = 60) {
        for (int i = 0; i < frames; ++i) {
            if (i % 6 == 0) FireFrom(shooter, pool);
            Frames(1);
        }
    }

    SceneObject* player = nullptr;
    engine::PathMover* mover = nullptr;
    ObjectPooler* pooler = nullptr;
};

TEST_F(OwnSideFireTest, ThePlayerFiringWhileCarriedNeverMeetsItsOwnRounds) {
    auto* probe = player->AddBehaviour<RoundProbe>();
    auto* health = player->Get<PlayerHealth>();
    const int before = health->health;
    const glm::vec3 start = player->transform().Position();
    // The carry to the first cover lasts about a second: both volleys fit in it.
    Volley(*player, kPistolPool, 30);
    EXPECT_TRUE(mover->IsMoving());
    EXPECT_GT(glm::distance(player->transform().Position(), start), 1);
    EXPECT_EQ(probe->pistolRounds, 0);
    EXPECT_EQ(health->health, before);
    EXPECT_FALSE(capture.HasLog("hit hiyt"));
    // The soldiers' rounds from the same spot do meet the player.
    Volley(*player, kRiflePool, 30);
    EXPECT_GT(probe->rifleRounds, 0);
    EXPECT_TRUE(capture.HasLog("hit hiyt"));
}

TEST_F(OwnSideFireTest, ASoldiersRoundsPassThroughSoldiersAndThePlayersMeetThem) {
    SceneObject* sniper = world.FindByPath("Sniper");
    ASSERT_NE(sniper, nullptr);
    sniper->SetActive(true);
    auto* probe = sniper->AddBehaviour<RoundProbe>();
    Frames(2);
    Volley(*sniper, kRiflePool);
    Volley(*sniper, kHeavyPool);
    EXPECT_EQ(probe->rifleRounds, 0);
    EXPECT_EQ(probe->heavyRounds, 0);
    Volley(*sniper, kPistolPool);
    EXPECT_GT(probe->pistolRounds, 0);
}

}  // namespace
