// The two survival arenas as shipped (assets/scenes/Arena0.json and Arena1.json), played through
// the headless runner: with a finger held down until the player falls, and by the built-in
// player.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/sim_fixture.h"

namespace survival_arena {

using sim_test::LastAt;
using sim_test::Lines;
using sim_test::Sample;
using sim_test::Sim;
using sim_test::Trace;

constexpr const char* kKills = "Gameplay:Canvas/Hud/KillCounter/Amount";
constexpr const char* kFail = "Gameplay:Canvas/FailPanel";

struct Arena {
    const char* scene;
    std::string bestKey;
};
const Arena kArenas[] = {{"Arena0", "SURVIVAL_BEST0"}, {"Arena1", "SURVIVAL_BEST1"}};

class SurvivalArenaTest : public sim_test::SimTest {
protected:
    Trace Play(const Arena& arena, const std::string& extra) {
        const sim_test::Result r = Sim(
            std::string("--scene ") + arena.scene + " --store " + Path("store.txt") +
            " --trace - --watch Utils.playerIsDead --watch " + kKills + ".Text.text" +
            " --watch Gameplay:Canvas/Hud/KillCounter.active --watch " + kFail + ".active" +
            " --watch " + kFail + "/Result.active --watch " + kFail + "/Title.Text.text" +
            " --watch " + kFail + "/Result/Score/Amount.Text.text --watch " + kFail +
            "/Result/Best/Amount.Text.text --watch Gameplay:Canvas/VictoryPanel.active " + extra);
        EXPECT_EQ(r.exitCode, 0);
        Trace trace{Lines(r.out)};
        EXPECT_TRUE(trace.Problems().empty()) << ::testing::PrintToString(trace.Problems());
        return trace;
    }
    // A finger on the middle of the screen from the start: the player rises, fights and falls.
    Trace Hold(const Arena& arena, const std::string& extra = "") {
        return Play(arena, "--seconds 70 --input " +
                               Write("hold.json", R"([{"t": 0, "press": [540, 1200]}])") + " " +
                               extra);
    }
    static double DeathAt(const Trace& trace) {
        for (const Sample& s : trace.Watch("Utils", "playerIsDead"))
            if (s.value == true) return s.t;
        return -1;
    }
    static std::vector<Sample> Until(std::vector<Sample> samples, double t) {
        std::erase_if(samples, [t](const Sample& s) { return s.t > t; });
        return samples;
    }
    static std::string Shown(const Trace& trace, const std::string& target) {
        return LastAt(trace.Watch(target, "text"), 1e9).get<std::string>();
    }
};

TEST_F(SurvivalArenaTest, TheKillsCountOnTheHudTheFallEndsTheRunAndThePanelShowsScoreAndBest) {
    for (const Arena& arena : kArenas) {
        SCOPED_TRACE(arena.scene);
        std::filesystem::remove(Path("store.txt"));
        const Trace trace = Hold(arena);
        const double death = DeathAt(trace);
        ASSERT_GT(death, 5);

        // Every kill adds one to the counter as it pays its 10 coins, and the counter shows
        // from the start of the run. A soldier that falls to a round still in flight when the
        // player fell pays, but the run's score stands.
        const auto coins = Until(trace.StoreWrites("COINS"), death);
        const auto counter = trace.Watch(kKills, "text");
        ASSERT_GE(coins.size(), 3u);
        ASSERT_EQ(counter.size(), coins.size() + 1);
        for (std::size_t i = 0; i < coins.size(); ++i) {
            EXPECT_EQ(coins[i].value, 10 * static_cast<int>(i + 1));
            EXPECT_EQ(counter[i + 1].value, std::to_string(i + 1));
            EXPECT_NEAR(counter[i + 1].t, coins[i].t, 1e-9);
        }
        EXPECT_EQ(LastAt(trace.Watch("Gameplay:Canvas/Hud/KillCounter", "active"), 1), true);
        const std::string kills = std::to_string(coins.size());

        // The failure panel 2 s after the fall, with the run's kills as score and as best.
        const auto panel = trace.Watch(kFail, "active");
        EXPECT_EQ(LastAt(panel, death + 1.9), false);
        EXPECT_EQ(LastAt(panel, death + 2.1), true);
        EXPECT_EQ(LastAt(trace.Watch(kFail + std::string("/Result"), "active"), 1e9), true);
        EXPECT_EQ(Shown(trace, kFail + std::string("/Title")), "OVERRUN");
        EXPECT_EQ(Shown(trace, kFail + std::string("/Result/Score/Amount")), kills);
        EXPECT_EQ(Shown(trace, kFail + std::string("/Result/Best/Amount")), kills);
        const auto best = trace.StoreWrites(arena.bestKey);
        ASSERT_EQ(best.size(), 1u);
        EXPECT_EQ(best[0].value, static_cast<int>(coins.size()));

        // An arena is no mission: nothing is won, unlocked or selected.
        for (const Sample& v : trace.Watch("Gameplay:Canvas/VictoryPanel", "active"))
            EXPECT_NE(v.value, true) << v.t;
        EXPECT_EQ(trace.Count("event", "LevelCompleted : 0"), 0);
        EXPECT_TRUE(trace.StoreWrites("SELECTED_LEVEL").empty());
        EXPECT_TRUE(trace.StoreWrites("LEVEL_STATUS1").empty());
    }
}

// A best beyond the run's score stays, is shown and is not written; the next run finds it in
// the saved file.
TEST_F(SurvivalArenaTest, ABestAboveTheScoreStaysThroughTheRunAndTheSavedFile) {
    const Arena& arena = kArenas[1];
    const Trace raised = Hold(arena, "--set " + arena.bestKey + "=999");
    ASSERT_GT(DeathAt(raised), 0);
    for (const Sample& w : raised.StoreWrites(arena.bestKey)) EXPECT_EQ(w.t, 0) << w.value;
    EXPECT_EQ(Shown(raised, kFail + std::string("/Result/Best/Amount")), "999");

    const Trace next = Hold(arena);
    ASSERT_GT(DeathAt(next), 0);
    EXPECT_TRUE(next.StoreWrites(arena.bestKey).empty());
    EXPECT_EQ(Shown(next, kFail + std::string("/Result/Best/Amount")), "999");
    EXPECT_NE(Shown(next, kFail + std::string("/Result/Score/Amount")), "999");
}

// The built-in player fights on in both arenas: it keeps scoring, never stuck for long, wave
// after wave, until it falls or the time is up.
TEST_F(SurvivalArenaTest, TheBuiltInPlayerKeepsScoringWaveAfterWave) {
    struct Run {
        const Arena& arena;
        const char* seed;  // one on which an earlier fight there stood still for minutes
    };
    for (const Run& run : {Run{kArenas[0], "4"}, Run{kArenas[1], "2"}}) {
        SCOPED_TRACE(run.arena.scene);
        std::filesystem::remove(Path("store.txt"));
        const Trace trace = Play(run.arena, std::string("--bot --seconds 120 --seed ") + run.seed +
                                                " --watch @SurvivalWaves.wave");
        const double end = DeathAt(trace) > 0 ? DeathAt(trace) : 120;
        const auto kills = Until(trace.StoreWrites("COINS"), end);
        ASSERT_GE(kills.size(), 10u);
        double last = 0, longest = 0;
        for (const Sample& k : kills) {
            longest = std::max(longest, k.t - last);
            last = k.t;
        }
        EXPECT_LT(std::max(longest, end - last), 40);
        EXPECT_GE(LastAt(trace.Watch("@SurvivalWaves", "wave"), 1e9).get<int>(), 4);
        if (DeathAt(trace) > 0) {
            ASSERT_EQ(trace.StoreWrites(run.arena.bestKey).size(), 1u);
            EXPECT_EQ(trace.StoreWrites(run.arena.bestKey)[0].value,
                      static_cast<int>(kills.size()));
        }
    }
}

}  // namespace survival_arena
