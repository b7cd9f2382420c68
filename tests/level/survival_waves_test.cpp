// The survival arena's waves on a small fixture: soldiers of the real template in three places,
// shot down by the test as soon as they stand, so every wave of the rule can be counted.
#include "level/survival_waves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/utils.h"
#include "enemies/enemy_behaviour.h"
#include "enemies/enemy_fixture.h"
#include "enemies/enemy_health.h"
#include "enemies/enemy_registry.h"
#include "engine/motion/path.h"
#include "engine/platform/settings_store.h"
#include "engine/ui/ui.h"
#include "hud/survival_hud.h"
#include "weapons/object_pooler.h"

namespace {

class SurvivalWavesTest : public enemy_test::EnemyTest {
protected:
    SurvivalWavesTest() {
        auto* pool = world.CreateObject("Pools")->AddBehaviour<ObjectPooler>();
        pool->poolObjectParams.resize(1);
        pool->poolObjectParams[0].ObjectToPool.name = "RifleRound";
        pool->poolObjectParams[0].poolAmount = 8;

        engine::SceneObject* scoreboard = world.CreateObject("Survival");
        hud = scoreboard->AddBehaviour<SurvivalHud>();
        hud->killCounter = Panel("KillCounter", false);
        hud->killsText = Widget<engine::Text>("Kills", &*hud->killCounter);
        hud->result = Panel("Result", false);
        hud->scoreText = Widget<engine::Text>("Score", &*hud->result);
        hud->bestText = Widget<engine::Text>("Best", &*hud->result);
        hud->failTitle = Widget<engine::Text>("Title");
        hud->failTitle->text = "MISSION FAILED";

        arena = world.CreateObject("Arena");
        arena->SetActive(false);
        waves = arena->AddBehaviour<SurvivalWaves>();
        waves->arenaIndex = 1;
        waves->soldier.name = "Soldier";
        waves->player = player;
        waves->soldiers = world.CreateObject("Soldiers");
        waves->firstWaveSize = 2;
        waves->wavesPerExtraEnemy = 2;
        waves->firstWaveHealth = 50;
        waves->healthGrowth = 0.1f;
        waves->firstWaveDelay = 1;
        waves->waveDelay = 2;
        waves->spawnInterval = 0.5f;
        waves->reinforcementDelay = 1;
        for (float x : {-2.0f, 0.0f, 2.0f}) AddPlace({x, 0, 10}, EnemyType::Static);
    }

    engine::SceneObject* AddPlace(glm::vec3 at, EnemyType type) {
        engine::SceneObject* point = world.CreateObject("Place" + std::to_string(places++));
        point->transform().SetPosition(at);
        SurvivalSpawn spawn;
        spawn.point = point;
        spawn.enemyType = type;
        waves->spawns.push_back(spawn);
        return point;
    }

    void StartArena() {
        StartHud();
        arena->SetActive(true);
    }

    // The soldiers in the registry that still stand and live.
    std::vector<EnemyBehaviour*> Living() {
        std::vector<EnemyBehaviour*> out;
        for (EnemyBehaviour* e : registry->GetAllCurrentEnemies())
            if (e && e->enemyHealth && !e->enemyHealth->isDead) out.push_back(e);
        return out;
    }

    struct WaveSeen {
        int wave;
        int soldiers;
        std::set<int> health;  // hit points of its soldiers as they came in
        int mostAtOnce;
    };

    // Plays until `count` waves have come and gone, shooting every soldier down one frame after
    // it stands (the first frame of a soldier is its Start).
    std::vector<WaveSeen> PlayWaves(int count) {
        std::vector<WaveSeen> seen;
        std::set<std::string> counted;  // by name: a new soldier may take a fallen one's memory
        for (int frame = 0; frame < 60 * 600 && static_cast<int>(seen.size()) <= count; ++frame) {
            world.Frame(kStep);
            const std::vector<EnemyBehaviour*> living = Living();
            if (waves->Wave() > static_cast<int>(seen.size()))
                seen.push_back({waves->Wave(), 0, {}, 0});
            if (seen.empty()) continue;
            WaveSeen& now = seen.back();
            now.mostAtOnce = std::max(now.mostAtOnce, static_cast<int>(living.size()));
            for (EnemyBehaviour* e : living) {
                if (!counted.insert(e->object().Name()).second) {
                    e->enemyHealth->TakeDamage(1000000);
                    continue;
                }
                ++now.soldiers;
                now.health.insert(e->enemyHealth->health);
            }
        }
        if (static_cast<int>(seen.size()) > count) seen.pop_back();  // the one that just began
        return seen;
    }

    int places = 0;
    SurvivalHud* hud = nullptr;
    engine::SceneObject* arena = nullptr;
    SurvivalWaves* waves = nullptr;
};

// One soldier more every two waves, and each wave's soldiers a tenth tougher than the last
// wave's, compounding and rounded; a wave bigger than the places comes in as places free up.
TEST_F(SurvivalWavesTest, EachWaveFollowsTheGrowthRuleAndTheRunGoesOn) {
    StartArena();
    const std::vector<WaveSeen> seen = PlayWaves(7);
    struct Expected {
        int soldiers, health;
    };
    const Expected expected[] = {{2, 50}, {2, 55}, {3, 61}, {3, 67}, {4, 73}, {4, 81}, {5, 89}};
    ASSERT_EQ(seen.size(), std::size(expected));
    int kills = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("wave " + std::to_string(seen[i].wave));
        EXPECT_EQ(seen[i].wave, static_cast<int>(i + 1));
        EXPECT_EQ(seen[i].soldiers, expected[i].soldiers);
        EXPECT_EQ(seen[i].health, std::set<int>{expected[i].health});
        EXPECT_LE(seen[i].mostAtOnce, 3);
        kills += seen[i].soldiers;
    }
    EXPECT_EQ(waves->Kills(), kills);
    EXPECT_TRUE(hud->killCounter->ActiveSelf());
    EXPECT_EQ(hud->killsText->text, std::to_string(kills));
    EXPECT_EQ(capture.CountEvent("Survival 1"), 1);
    // Ten coins a kill, as in a mission.
    EXPECT_EQ(Utils::Coins(world), 10 * kills);
    // The run is no mission: nothing is won, unlocked or selected.
    for (const auto& [key, value] : capture.storeWrites) EXPECT_EQ(key, "COINS");
    EXPECT_FALSE(ui->victoryPanel->ActiveSelf());
}

TEST_F(SurvivalWavesTest, TheRuleHoldsAtTheFarEndOfARun) {
    waves->firstWaveSize = 3;
    waves->wavesPerExtraEnemy = 3;
    waves->firstWaveHealth = 40;
    waves->healthGrowth = 0.5f;
    struct Case {
        int wave, size, health;
    };
    for (const Case& c : {Case{1, 3, 40}, Case{3, 3, 90}, Case{4, 4, 135}, Case{7, 5, 456},
                          Case{1000000, 333336, 2147483647}}) {
        SCOPED_TRACE(c.wave);
        EXPECT_EQ(waves->WaveSize(c.wave), c.size);
        EXPECT_EQ(waves->WaveHealth(c.wave), c.health);
    }
    waves->healthGrowth = 0;
    EXPECT_EQ(waves->WaveHealth(50), 40);
}

// The player's death ends the run: no soldier comes in after it, the kills so far are the
// score, the best is kept only when the score beats it, and the failure panel shows both. A
// soldier that falls after the death does not change the score shown.
struct DeathCase {
    const char* name;
    int storedBest;  // -1: none stored
    int best;        // shown and stored after a run of three kills
};
void PrintTo(const DeathCase& c, std::ostream* os) {
    *os << c.name;
}

class SurvivalDeathTest : public SurvivalWavesTest,
                          public ::testing::WithParamInterface<DeathCase> {};

TEST_P(SurvivalDeathTest, ThePlayersDeathEndsTheRunAndTheBestOnlyRises) {
    const DeathCase& c = GetParam();
    if (c.storedBest >= 0) Utils::SurvivalBest(world, 1, c.storedBest);
    capture.storeWrites.clear();
    StartArena();
    PlayWaves(1);  // two kills, and the next wave under way
    for (int kill = 0; kill < 2; ++kill) {
        while (Living().empty()) world.Frame(kStep);
        if (kill == 0) Living().front()->enemyHealth->TakeDamage(1000000);
    }
    ASSERT_EQ(waves->Kills(), 3);
    const int wave = waves->Wave(), toSend = waves->ToSend();

    Utils::playerIsDead = true;
    Run(0.6);
    EXPECT_EQ(hud->scoreText->text, "3");
    EXPECT_EQ(hud->bestText->text, std::to_string(c.best));
    EXPECT_EQ(hud->failTitle->text, "OVERRUN");
    EXPECT_TRUE(hud->result->ActiveSelf());
    EXPECT_EQ(Utils::SurvivalBest(world, 1), c.best);
    int bestWrites = 0;
    for (const auto& [key, value] : capture.storeWrites) bestWrites += key == "SURVIVAL_BEST1";
    EXPECT_EQ(bestWrites, c.best > c.storedBest ? 1 : 0);
    EXPECT_EQ(capture.CountEvent("SurvivalOver 1 : 3"), 1);

    for (EnemyBehaviour* e : Living()) e->enemyHealth->TakeDamage(1000000);
    Run(10);
    EXPECT_TRUE(Living().empty());
    EXPECT_EQ(waves->Wave(), wave);
    EXPECT_EQ(waves->ToSend(), toSend);
    EXPECT_EQ(waves->Kills(), 3);
    EXPECT_EQ(hud->scoreText->text, "3");
    Utils::playerIsDead = false;
}

INSTANTIATE_TEST_SUITE_P(Best, SurvivalDeathTest,
                         ::testing::Values(DeathCase{"FirstRun", -1, 3},
                                           DeathCase{"BelowTheBest", 5, 5},
                                           DeathCase{"AboveTheBest", 2, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// A runner appears at its route's first waypoint, runs it and takes cover at its end; a flanker
// holds at its first waypoint and fights there before it moves on.
TEST_F(SurvivalWavesTest, RunnersTakeTheirRouteToCoverAndFlankersHoldAtTheStart) {
    waves->spawns.clear();
    auto route = [&](const std::string& name, std::vector<glm::vec3> points) {
        engine::SceneObject* o = world.CreateObject(name);
        auto* path = o->AddBehaviour<engine::WaypointPath>();
        for (std::size_t i = 0; i < points.size(); ++i)
            world.CreateObject("W" + std::to_string(i), o)->transform().SetPosition(points[i]);
        return path;
    };
    AddPlace({6, 0, 12}, EnemyType::HalfDynamic);
    waves->spawns[0].route = route("RunnerRoute", {{6, 0, 12}, {3, 0, 10}, {1, 0, 10}});
    AddPlace({-4, 0, 14}, EnemyType::FullDynamic);
    waves->spawns[1].route = route("FlankerRoute", {{-4, 0, 14}, {-2, 0, 10}});
    StartArena();
    Run(1 + 0.5 + 3);
    const std::vector<EnemyBehaviour*> living = Living();
    ASSERT_EQ(living.size(), 2u);
    EnemyBehaviour* runner = living[0];
    EnemyBehaviour* flanker = living[1];
    EXPECT_NEAR(glm::distance(runner->transform().Position(), glm::vec3(1, 0, 10)), 0, 1e-3);
    EXPECT_TRUE(runner->spMove->IsPaused());
    EXPECT_TRUE(runner->isShooting || runner->enemyHealth->isCrouched);
    EXPECT_NEAR(glm::distance(flanker->transform().Position(), glm::vec3(-4, 0, 14)), 0, 1e-3);
    EXPECT_TRUE(flanker->spMove->IsPaused());
}

TEST_F(SurvivalWavesTest, BadSceneDataIsNamedAndTheArenaStaysQuiet) {
    waves->wavesPerExtraEnemy = 0;
    waves->healthGrowth = -0.5f;
    AddPlace({0, 0, 12}, EnemyType::HalfDynamic);  // with no route
    StartArena();
    Run(5);
    for (const char* fault :
         {"wavesPerExtraEnemy 0 is below 1", "healthGrowth -0.5", "spawns[3].route is not set"})
        EXPECT_TRUE(capture.HasLogContaining(std::string("SurvivalWaves on \"Arena\": ") + fault,
                                             engine::LogLevel::Error))
            << fault;
    EXPECT_TRUE(registry->GetAllCurrentEnemies().empty());
    EXPECT_EQ(waves->Wave(), 0);
}

}  // namespace
