// The run's fight summary: what it counts as cover, a target and waiting, on the bot's small fight
// (tests/app/data/scenes/BotFixture.json) in the test's own world; and on the fight demo through
// the runner, where its shots, hits, damage and cover agree with what the same trace says in other
// words (the gun's sounds, the enemies' hit sounds, the watched health and state).
#include "app/sim/fight_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/sim_fixture.h"
#include "core/utils.h"
#include "enemies/enemy_health.h"
#include "engine/scene/world.h"
#include "player/player_controller.h"
#include "player/player_health.h"

namespace fight_summary {

using nlohmann::json;
using namespace sim_test;
namespace fs = std::filesystem;

const fs::path kFixtureAssets = fs::path(__FILE__).parent_path() / "data";
constexpr double kFrame = 1.0 / 60.0;

// ---- In the test's own world ----

// The bot's fixture with its soldier kept standing (it never becomes ready), the player crouched
// in cover in front of it, and no level progression: one long wave.
class Fight {
public:
    Fight() : world(Config()) {
        Utils::playerIsDead = Utils::paused = Utils::isSwitchingPatches = false;
        std::ifstream in(kFixtureAssets / "scenes" / "BotFixture.json");
        json scene = json::parse(in);
        for (auto& o : scene["objects"])
            if (o["name"] == "Enemy") o["behaviours"][0]["isReady"] = false;
        world.LoadSceneFromText("BotFixture", scene.dump(), engine::LoadSceneMode::Single);
        enemy = world.FindByPath("Enemy")->Get<EnemyHealth>();
        player = world.FindByPath("Player")->Get<PlayerController>();
    }
    ~Fight() { Utils::playerIsDead = Utils::isSwitchingPatches = false; }
    static engine::WorldConfig Config() {
        engine::WorldConfig c;
        c.persistentStore = false;
        c.assetsDir = kFixtureAssets;
        c.screenWidth = 1000;
        c.screenHeight = 500;
        return c;
    }
    void Play(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kFrame + 0.5); ++i) {
            world.Frame(kFrame);
            summary.After(world);
        }
    }

    engine::World world;
    sim::FightSummary summary;
    EnemyHealth* enemy = nullptr;
    PlayerController* player = nullptr;
};

TEST(FightSummaryTest, CoverIsSplitIntoTimeWithATargetOnScreenAndTimeWaiting) {
    struct Case {
        const char* name;
        std::function<void(Fight&)> change;
        bool cover, target, waiting;
    };
    const Case cases[] = {
        {"a soldier standing in view", [](Fight&) {}, true, true, false},
        {"the soldier crouched", [](Fight& f) { f.enemy->UpdateHealthBarPos(true); }, true, false,
         true},
        {"the soldier dead", [](Fight& f) { f.enemy->isDead = true; }, true, false, true},
        {"the soldier behind the camera",
         [](Fight& f) {
             f.enemy->transform().SetPosition({2, 0, -30});
         },
         true, false, true},
        {"the soldier off the side of the screen",
         [](Fight& f) {
             f.enemy->transform().Translate({60, 0, 0});
         },
         true, false, true},
        {"the screen covered between patches",
         [](Fight& f) {
             f.enemy->UpdateHealthBarPos(true);
             Utils::isSwitchingPatches = true;
         },
         true, false, false},
        {"the player carried along its path",
         [](Fight& f) {
             f.enemy->UpdateHealthBarPos(true);
             f.player->SwicthState(IsSwitching);
         },
         false, false, false},
        {"the player dead", [](Fight&) { Utils::playerIsDead = true; }, false, false, false},
        {"the player switched off", [](Fight& f) { f.player->object().SetActive(false); }, false,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fight f;
        c.change(f);
        f.Play(2);
        const sim::FightSummary::Figures& s = f.summary.figures();
        EXPECT_NEAR(s.seconds, 2, 1e-9);
        EXPECT_NEAR(s.cover, c.cover ? 2 : 0, 1e-9);
        EXPECT_NEAR(s.coverTarget, c.target ? 2 : 0, 1e-9);
        EXPECT_NEAR(s.waiting, c.waiting ? 2 : 0, 1e-9);
        EXPECT_EQ(s.shots, 0u);
        EXPECT_EQ(s.damage, 0);
    }
}

TEST(FightSummaryTest, DamageIsEveryPointLostAndTimeFollowsTheFrames) {
    Fight f;
    f.Play(0.5);
    f.enemy->UpdateHealthBarPos(true);
    // Hurt twice, with health that is never given back.
    f.player->object().Get<PlayerHealth>()->health -= 15;
    f.Play(0.25);
    f.player->object().Get<PlayerHealth>()->health -= 5;
    f.Play(0.25);
    const sim::FightSummary::Figures& s = f.summary.figures();
    EXPECT_EQ(s.damage, 20);
    EXPECT_NEAR(s.coverTarget, 0.5, 1e-9);
    EXPECT_NEAR(s.waiting, 0.5, 1e-9);
    const nlohmann::ordered_json line = f.summary.Json();
    EXPECT_EQ(line.dump(), R"({"game_seconds":1.0,"cover_seconds":1.0,"target_seconds":0.5,)"
                           R"("waiting_seconds":0.5,"shots":0,"hits":0,"damage":20})");
}

// ---- Through the runner, on the fight demo ----

class FightSummaryRunTest : public SimTest {
protected:
    Trace Run(const std::string& extra) {
        static int runs = 0;
        const Result r =
            Sim("--scene FightDemo --seconds 240 --trace - --store " +
                Path("store" + std::to_string(++runs) + ".txt") +
                " --watch @PlayerController.playerState --watch @PlayerHealth.health " + extra);
        EXPECT_EQ(r.exitCode, 0);
        return Trace{Lines(r.out)};
    }
    static json Summary(const Trace& t) {
        EXPECT_FALSE(t.lines.empty());
        if (t.lines.empty()) return json();
        EXPECT_EQ(t.lines.back()["kind"], "fight");
        return t.lines.back();
    }
};

// Seconds the watched state shows the player in cover (crouched or risen) before the outcome
// or the end of the run.
double WatchedCover(const Trace& t) {
    double cover = 0, since = -1, end = 1e9;
    for (const json& l : t.lines)
        if (l["kind"] == "event" && (l["text"].get<std::string>().starts_with("LevelCompleted") ||
                                     l["text"].get<std::string>().starts_with("LevelFailed")))
            end = std::min(end, l["t"].get<double>());
    for (const Sample& s : t.Watch("@PlayerController", "playerState")) {
        const double at = std::min(s.t, end);
        if (since >= 0) cover += at - since;
        since = s.value.get<int>() != IsSwitching && s.t < end ? s.t : -1;
    }
    // A state seen after a frame holds for that frame: up to the run's end, the last frame too.
    const double last = t.lines.back()["t"].get<double>();
    if (since >= 0) cover += (end < last ? end : last + kFrame) - since;
    return cover;
}

TEST_F(FightSummaryRunTest, TheBotsFightAgreesWithWhatTheTraceHeardAndWatched) {
    for (const char* seed : {"1", "2"}) {
        SCOPED_TRACE(seed);
        const Trace t = Run(std::string("--bot --seed ") + seed);
        const json s = Summary(t);
        ASSERT_TRUE(s.is_object());
        ASSERT_EQ(t.Count("event", "LevelCompleted : 0"), 1);
        // Every round the pistol fired sounded; every one that landed made a soldier cry out.
        EXPECT_EQ(s["shots"], t.Sounds("oneshot", "pistol_shot", "Player/Pistol").size());
        EXPECT_EQ(s["hits"], t.Sounds("oneshot", "enemy_hit").size());
        EXPECT_GT(s["hits"].get<int>(), 0);
        int damage = 0, last = -1;
        for (const Sample& h : t.Watch("@PlayerHealth", "health")) {
            if (last >= 0 && h.value.get<int>() < last) damage += last - h.value.get<int>();
            last = h.value.get<int>();
        }
        EXPECT_EQ(s["damage"], damage);
        EXPECT_GT(damage, 0);
        EXPECT_NEAR(s["cover_seconds"].get<double>(), WatchedCover(t), 0.002);
        // The second after each of the demo's three waves is cleared, before the player runs on,
        // is neither: no one stands, and no one is awaited.
        EXPECT_NEAR(s["cover_seconds"].get<double>() - s["target_seconds"].get<double>() -
                        s["waiting_seconds"].get<double>(),
                    3.0, 0.05);
    }
}

TEST_F(FightSummaryRunTest, AnUntouchedPlayerWaitsOrFacesATargetForAllItsTimeInCover) {
    // Never rising, it clears no wave: its whole time in cover is either, and it is never hurt.
    const Trace t = Run("--input " + Write("none.json", "[]"));
    const json s = Summary(t);
    ASSERT_TRUE(s.is_object());
    EXPECT_NEAR(s["cover_seconds"].get<double>(), WatchedCover(t), 0.002);
    EXPECT_GT(s["cover_seconds"].get<double>(), 200);
    EXPECT_NEAR(s["target_seconds"].get<double>() + s["waiting_seconds"].get<double>(),
                s["cover_seconds"].get<double>(), 0.002);
    EXPECT_GT(s["waiting_seconds"].get<double>(), 0);
    EXPECT_EQ(s["game_seconds"], 240.0);
    EXPECT_EQ(s["shots"], 0);
    EXPECT_EQ(s["hits"], 0);
    EXPECT_EQ(s["damage"], 0);
}

}  // namespace fight_summary
