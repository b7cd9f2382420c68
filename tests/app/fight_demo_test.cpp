// The fight demo as shipped (assets/scenes/FightDemo.json), played through the headless runner as
// a user would: untouched, with one finger held down from the start, and by the built-in player.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/sim_fixture.h"
#include "engine/scene/task.h"

namespace fight_demo {

using nlohmann::json;
using sim_test::Lines;
using sim_test::Sample;
using sim_test::Sim;
using sim_test::Trace;
using sim_test::WithoutRealTime;

// The one finger of the held-finger run: the middle of the runner's default 1080x2400 screen.
constexpr const char* kHoldAtCentre = R"([{"t": 0, "press": [540, 1200]}])";

class FightDemoTest : public sim_test::SimTest {
protected:
    // The mission for 240 s of game time on a fresh store; `extra` adds flags.
    sim_test::Result RunMission(const std::string& extra) {
        static int runs = 0;
        return Sim("--scene FightDemo --seconds 240 --store " +
                   Path("store" + std::to_string(++runs) + ".txt") + " " + extra);
    }
    // The trace of a run, with the player's state and health watched (the state first, so that a
    // frame's state line comes before its health line).
    Trace Play(const std::string& extra) {
        const sim_test::Result r = RunMission(
            "--trace - --watch @PlayerController.playerState --watch @PlayerHealth.health " +
            extra);
        EXPECT_EQ(r.exitCode, 0);
        Trace trace{Lines(r.out)};
        EXPECT_TRUE(trace.Problems().empty()) << ::testing::PrintToString(trace.Problems());
        return trace;
    }
    std::string Input(const std::string& text) { return "--input " + Write("input.json", text); }
};

// The frames in which the player lost health, each with the player's state at the end of that
// frame.
std::vector<std::pair<double, int>> HurtFrames(const Trace& trace) {
    std::vector<std::pair<double, int>> out;
    int state = -1, health = -1;
    for (const json& l : trace.lines) {
        if (l["kind"] != "watch") continue;
        if (l["field"] == "playerState") state = l["value"].get<int>();
        if (l["field"] == "health") {
            const int now = l["value"].get<int>();
            if (health >= 0 && now < health) out.push_back({l["t"].get<double>(), state});
            health = now;
        }
    }
    return out;
}

// Game times at which the player arrived in cover (the state became IsCrouch from IsSwitching).
std::vector<double> CoverArrivals(const std::vector<Sample>& states) {
    std::vector<double> out;
    for (std::size_t i = 1; i < states.size(); ++i)
        if (states[i].value == 1 && states[i - 1].value == 0) out.push_back(states[i].t);
    return out;
}

TEST_F(FightDemoTest, UntouchedThePlayerStaysDownUnhurtUnderFireAndTheMissionNeverEnds) {
    const Trace trace = Play("");
    const auto states = trace.Watch("@PlayerController", "playerState");
    for (const Sample& s : states) EXPECT_NE(s.value, 2) << "risen at " << s.t;
    EXPECT_EQ(CoverArrivals(states).size(), 1u);
    const auto health = trace.Watch("@PlayerHealth", "health");
    ASSERT_EQ(health.size(), 1u);
    EXPECT_EQ(health[0].value, 100);
    // The soldiers of the first patch fire at the crouched player all along, and their shots
    // reach it and fly on.
    EXPECT_GE(trace.Sounds("oneshot", "rifle_shot").size(), 20u);
    EXPECT_GE(trace.Count("log.info", "hit hiyt"), 20);
    EXPECT_TRUE(trace.StoreWrites("COINS").empty());
    EXPECT_TRUE(trace.Sounds("oneshot", "pistol_shot").empty());
    EXPECT_EQ(trace.Count("event", "LevelCompleted : 0"), 0);
    EXPECT_EQ(trace.Count("event", "LevelFailed : 0"), 0);
}

TEST_F(FightDemoTest, AFingerHeldThroughoutRisesInEveryCoverIsHurtOnlyRisenAndDies) {
    const Trace trace = Play(Input(kHoldAtCentre) + " --watch @TargetSpecifier.currentTarget");
    const auto states = trace.Watch("@PlayerController", "playerState");
    const std::vector<double> covers = CoverArrivals(states);
    // Both covers of the second patch are reached: the player dies in the last one.
    ASSERT_EQ(covers.size(), 3u);
    for (double arrival : covers) {
        SCOPED_TRACE(arrival);
        // Up 0.5 s after the run ends, as soon as the lockout allows (one frame's grace).
        double risen = -1;
        for (const Sample& s : states)
            if (s.t > arrival && s.value == 2) {
                risen = s.t;
                break;
            }
        EXPECT_GE(risen, arrival + 0.5 - 1e-3);  // the trace has three decimals
        EXPECT_LE(risen, arrival + 0.5 + 1.0 / 60 + 1e-3);
    }

    // Shots only while risen.
    const auto shots = trace.Sounds("oneshot", "pistol_shot", "Player/Pistol");
    EXPECT_GE(shots.size(), 40u);
    for (double shot : shots) {
        int state = -1;
        for (const Sample& s : states)
            if (s.t <= shot) state = s.value.get<int>();
        EXPECT_NE(state, 1) << "a shot while crouched at " << shot;
    }

    const auto hurt = HurtFrames(trace);
    EXPECT_FALSE(hurt.empty());
    for (const auto& [t, state] : hurt) EXPECT_EQ(state, 2) << "hurt at " << t;
    const auto health = trace.Watch("@PlayerHealth", "health");
    ASSERT_FALSE(health.empty());
    EXPECT_EQ(health.back().value, 0);
    EXPECT_EQ(trace.Count("event", "LevelFailed : 0"), 1);
    EXPECT_EQ(trace.Count("event", "LevelCompleted : 0"), 0);

    // In the last cover the sniper stands nearest the middle of the screen: the aim stays on it
    // while it crouches behind the glass, until it stands up again and dies, and meanwhile the
    // boss and the turret beside it have their way.
    const double lastCover = covers.back();
    double sniperDown = -1;
    for (const Sample& w : trace.StoreWrites("COINS"))
        if (w.t > lastCover) {
            sniperDown = w.t;
            break;
        }
    ASSERT_GT(sniperDown, lastCover);
    std::set<std::string> chosen;
    for (const Sample& t : trace.Watch("@TargetSpecifier", "currentTarget"))
        if (t.t > lastCover && t.t < sniperDown)
            chosen.insert(t.value.is_null() ? "none" : t.value.get<std::string>());
    EXPECT_EQ(chosen, (std::set<std::string>{"Sniper/AimTarget"}));
    int hurtMeanwhile = 0;
    for (const auto& [t, state] : hurt) hurtMeanwhile += t > lastCover && t < sniperDown;
    EXPECT_GE(hurtMeanwhile, 8);
    EXPECT_FALSE(trace.Sounds("oneshot", "turret_shot", "Turret").empty());
    EXPECT_FALSE(trace.Sounds("oneshot", "heavy_shot", "Captain").empty());
}

TEST_F(FightDemoTest, TheBuiltInPlayerWinsAndEveryKillIsPaidSignedAndHeard) {
    const char* kBanner = "Gameplay:Canvas/Hud/KillSign/Banner";
    const Trace trace = Play("--bot --watch " + std::string(kBanner) + ".active");
    std::string lastEvent;
    for (const json& l : trace.lines)
        if (l["kind"] == "event") lastEvent = l["text"].get<std::string>();
    EXPECT_EQ(lastEvent, "LevelCompleted : 0");
    EXPECT_EQ(trace.Count("event", "LevelFailed : 0"), 0);

    // Six soldiers, six kills: each pays 10 coins into a fresh store, and in the same frame the
    // kill voice speaks; the banner of the kill sign shows 0.2 s later (unless a sign still shows).
    const auto coins = trace.StoreWrites("COINS");
    ASSERT_EQ(coins.size(), 6u);
    std::vector<double> voices;
    for (const char* clip : {"superkill_1", "superkill_2", "headshot_1", "headshot_2"})
        for (double t : trace.Sounds("oneshot", clip, "Audio")) voices.push_back(t);
    std::sort(voices.begin(), voices.end());
    ASSERT_EQ(voices.size(), coins.size());
    for (std::size_t i = 0; i < coins.size(); ++i) {
        EXPECT_EQ(coins[i].value, 10 * static_cast<int>(i + 1));
        EXPECT_DOUBLE_EQ(voices[i], coins[i].t);
    }
    const auto banner = trace.Watch(kBanner, "active");
    int signs = 0;
    for (const Sample& b : banner) {
        if (b.value != true) continue;
        ++signs;
        bool afterKill = false;
        for (const Sample& c : coins) afterKill |= std::abs(b.t - (c.t + 0.2)) < 1.5 / 60;
        EXPECT_TRUE(afterKill) << "a kill sign at " << b.t;
    }
    EXPECT_GE(signs, 4);

    // The fight as heard: the soldiers' rifles, the boss's and the sniper's heavy guns, the
    // turret, the shots that reach the player and the soldiers, and the pane giving way. The
    // rifleman in the middle of the first wave is the first one shot, before his first burst.
    for (const char* soldier : {"RiflemanRight", "Flanker"})
        EXPECT_FALSE(trace.Sounds("oneshot", "rifle_shot", soldier).empty()) << soldier;
    for (const char* heavy : {"Captain", "Sniper"})
        EXPECT_FALSE(trace.Sounds("oneshot", "heavy_shot", heavy).empty()) << heavy;
    EXPECT_FALSE(trace.Sounds("oneshot", "turret_shot", "Turret").empty());
    EXPECT_GE(trace.Sounds("oneshot", "enemy_hit").size(), 6u);
    EXPECT_GT(trace.Count("log.info", "Collided"), 0);
    EXPECT_GT(trace.Count("log.info", "hit hiyt"), 0);
    EXPECT_EQ(trace.Sounds("play", "glass_break", "Environment/Patch1/Pane").size(), 1u);
    // It never let itself be brought below a third of its health.
    const auto health = trace.Watch("@PlayerHealth", "health");
    ASSERT_FALSE(health.empty());
    EXPECT_GE(health.back().value.get<int>() * 3, 100);
    for (const auto& [t, state] : HurtFrames(trace)) EXPECT_EQ(state, 2) << "hurt at " << t;
}

// Every soldier and the player carry a bar that reads their hit points: a soldier's empties when
// it dies and fades out once its damage fill has run down; the player's follows its health.
TEST_F(FightDemoTest, EverySoldierAndThePlayerCarryABarThatFollowsTheirHealth) {
    const char* soldiers[] = {"RiflemanLeft", "RiflemanRight", "Runner",
                              "Flanker",      "Captain",       "Sniper"};
    std::string watches = "--bot --watch Player/HealthBar.HealthBar.healthFill";
    for (const char* s : soldiers)
        for (const char* field : {"healthFill", "damageFill", "alpha"})
            watches += std::string(" --watch ") + s + "/HealthBar.HealthBar." + field;
    const Trace trace = Play(watches);
    for (const char* s : soldiers) {
        SCOPED_TRACE(s);
        const std::string bar = std::string(s) + "/HealthBar";
        const auto fill = trace.Watch(bar, "healthFill");
        const auto trail = trace.Watch(bar, "damageFill");
        const auto alpha = trace.Watch(bar, "alpha");
        double emptied = -1, drained = -1, faded = -1;
        for (const Sample& f : fill)
            if (emptied < 0 && f.value == 0.0 && f.t > 1) emptied = f.t;
        for (const Sample& f : trail)
            if (drained < 0 && emptied > 0 && f.t >= emptied && f.value == 0.0) drained = f.t;
        for (const Sample& a : alpha)
            if (faded < 0 && drained > 0 && a.t > drained && a.value == 0.0) faded = a.t;
        ASSERT_GT(emptied, 0) << "the bar never emptied";
        EXPECT_GT(drained, 0);
        EXPECT_GT(faded, drained);
        // Full before the fight began.
        bool seenFull = false;
        for (const Sample& f : fill) seenFull |= f.value == 1.0 && f.t < emptied;
        EXPECT_TRUE(seenFull);
    }
    const auto health = trace.Watch("@PlayerHealth", "health");
    const auto fill = trace.Watch("Player/HealthBar", "healthFill");
    ASSERT_FALSE(health.empty());
    ASSERT_FALSE(fill.empty());
    EXPECT_NEAR(fill.back().value.get<double>(), health.back().value.get<double>() / 100, 1e-6);
    EXPECT_LT(fill.back().value.get<double>(), 1);
}

TEST_F(FightDemoTest, TheSameSeedPlaysTheSameFight) {
    const std::string run = "--bot --seed 7 --trace - --watch @PlayerHealth.health";
    const sim_test::Result first = RunMission(run), second = RunMission(run);
    ASSERT_EQ(first.exitCode, 0);
    ASSERT_EQ(second.exitCode, 0);
    EXPECT_GT(Lines(first.out).size(), 500u);
    EXPECT_EQ(WithoutRealTime(first.out), WithoutRealTime(second.out));
}

// The runner binary is built like this test: under AddressSanitizer every timed sequence's frame
// comes from the allocator on purpose, so the figure means something only where frames are pooled.
TEST_F(FightDemoTest, TheBuiltInPlayersRunAllocatesInFewFrames) {
    if (!engine::TaskFramesArePooled())
        GTEST_SKIP() << "timed sequences allocate their frames under AddressSanitizer";
    const sim_test::Result r = RunMission("--bot --stats -");
    ASSERT_EQ(r.exitCode, 0);
    const std::vector<json> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    const json& stats = lines[0];
    EXPECT_EQ(stats["frames"], 14400);
    EXPECT_LE(stats["alloc_frames"].get<double>(), 0.02 * stats["frames"].get<double>());
}

}  // namespace fight_demo

namespace fight_demo {

// The rig is no child of the player: it catches up with the player on the way to each cover and
// turns while the player fights there, so the view swings towards the enemies in cover.
TEST_F(FightDemoTest, TheCameraRigFollowsThePlayerAndTurnsInCover) {
    const Trace trace = Play(
        "--bot --watch Player.position --watch CameraRig.position "
        "--watch CameraRig/Pivot/MainCamera.position");
    const auto player = trace.Watch("Player", "position");
    const auto rig = trace.Watch("CameraRig", "position");
    const auto camera = trace.Watch("CameraRig/Pivot/MainCamera", "position");
    ASSERT_FALSE(player.empty());
    ASSERT_FALSE(rig.empty());
    ASSERT_GE(camera.size(), 2u);
    auto distance = [](const json& a, const json& b) {
        double d = 0;
        for (int i = 0; i < 3; ++i) d += std::pow(a[i].get<double>() - b[i].get<double>(), 2);
        return std::sqrt(d);
    };
    // By the end of the mission the rig stands where the player stands.
    EXPECT_LT(distance(player.back().value, rig.back().value), 0.5);
    // The player moved far along its paths, and the rig came with it.
    EXPECT_GT(distance(rig.front().value, rig.back().value), 20.0);
    // The camera swings sideways as the rig turns: its x changes although the paths run along z.
    double minX = 1e9, maxX = -1e9;
    for (const Sample& s : camera) {
        minX = std::min(minX, s.value[0].get<double>());
        maxX = std::max(maxX, s.value[0].get<double>());
    }
    EXPECT_GT(maxX - minX, 0.2);
}

}  // namespace fight_demo

namespace fight_demo {

// The "+10" over each kill rises, fades and is gone well before the next one, and it never
// crosses the kill sign's texts wherever the kill happens on screen.
TEST_F(FightDemoTest, TheCashSignRisesFadesAndStaysClearOfTheKillSign) {
    const std::string sign = "Gameplay:Canvas/CashSign", kill = "Gameplay:Canvas/Hud/KillSign";
    std::string watches = "--bot --watch " + sign + "/Rise.Text.color";
    for (const std::string& o :
         {sign, sign + "/Rise", kill, kill + "/Picture", kill + "/Banner", kill + "/Damage"})
        watches += " --watch " + o + ".RectTransform.anchoredPosition --watch " + o +
                   ".RectTransform.sizeDelta";
    const Trace trace = Play(watches);
    const auto alpha = trace.Watch(sign + "/Rise", "color");
    const auto kills = trace.StoreWrites("COINS");
    ASSERT_EQ(kills.size(), 6u);
    auto alphaAt = [&](double t) { return sim_test::LastAt(alpha, t)[3].get<double>(); };
    EXPECT_EQ(alphaAt(kills.front().t - 1), 0.0) << "shown before the first kill";
    // Gone 3 s after each kill, or by the next kill if that comes sooner; a kill within the
    // second the sign takes to fade shows it again before it is gone.
    for (std::size_t i = 0; i < kills.size(); ++i) {
        SCOPED_TRACE(kills[i].t);
        EXPECT_GT(alphaAt(kills[i].t + 0.2), 0.9);
        if (i + 1 < kills.size() && kills[i + 1].t - kills[i].t < 1) continue;
        const double gone =
            i + 1 < kills.size() ? std::min(kills[i].t + 3, kills[i + 1].t - 0.01) : kills[i].t + 3;
        EXPECT_EQ(alphaAt(gone), 0.0);
    }

    // The band the "+10" sweeps through against the band of the kill sign's texts and picture, in
    // canvas units: the two never share a row.
    auto y = [&](const std::string& o, const char* field) {
        return sim_test::LastAt(trace.Watch(o, field), 1e9)[1].get<double>();
    };
    const double half = y(sign + "/Rise", "sizeDelta") / 2;
    double signTop = -1e9, signBottom = 1e9;
    for (const Sample& at : trace.Watch(sign, "anchoredPosition"))
        for (const Sample& rise : trace.Watch(sign + "/Rise", "anchoredPosition"))
            if (rise.t >= at.t && at.t > 1) {
                const double centre = at.value[1].get<double>() + rise.value[1].get<double>();
                signTop = std::max(signTop, centre + half);
                signBottom = std::min(signBottom, centre - half);
            }
    double killBottom = 1e9, killTop = -1e9;
    for (const char* part : {"/Picture", "/Banner", "/Damage"}) {
        const double centre = y(kill, "anchoredPosition") + y(kill + part, "anchoredPosition");
        killBottom = std::min(killBottom, centre - y(kill + part, "sizeDelta") / 2);
        killTop = std::max(killTop, centre + y(kill + part, "sizeDelta") / 2);
    }
    EXPECT_GT(signTop, 0);
    EXPECT_TRUE(signTop < killBottom || signBottom > killTop)
        << "the +10 sweeps " << signBottom << ".." << signTop << ", the kill sign spans "
        << killBottom << ".." << killTop;
}

// Won or lost, the turret beside the boss stops: at most the one shot it had already been asked
// for leaves after the outcome (a turret's shot leaves 0.1 s after its call).
TEST_F(FightDemoTest, OnceTheMissionIsWonOrLostNothingFiresAtThePlayer) {
    struct Case {
        const char* name;
        std::string flags;
        bool won;
    };
    for (const Case& c : {Case{"won by the built-in player", "--bot", true},
                          Case{"lost with a finger held", Input(kHoldAtCentre), false}}) {
        SCOPED_TRACE(c.name);
        const Trace trace = Play(c.flags + " --watch Utils.playerIsDead");
        double outcome = -1;
        if (c.won) {
            for (const json& l : trace.lines)
                if (l["kind"] == "event" && l["text"] == "LevelCompleted : 0") outcome = l["t"];
        } else {
            for (const Sample& d : trace.Watch("Utils", "playerIsDead"))
                if (d.value == true && outcome < 0) outcome = d.t;
        }
        ASSERT_GT(outcome, 0);
        const auto turret = trace.Sounds("oneshot", "turret_shot", "Turret");
        ASSERT_FALSE(turret.empty());
        EXPECT_LT(turret.front(), outcome);
        EXPECT_LE(turret.back(), outcome + 0.1 + 1.5 / 60);
        for (const char* gun : {"rifle_shot", "heavy_shot"})
            for (double t : trace.Sounds("oneshot", gun)) EXPECT_LE(t, outcome + 0.1 + 1.5 / 60);
    }
}

// The cues the scene data wires play at their moments: the rallying call as the player sets off
// into each patch, the death and the coin with every kill; the kill signs and voices vary.
TEST_F(FightDemoTest, TheGoCallTheDeathAndTheCoinAreHeardAndTheKillSignsVary) {
    const std::string label = "Gameplay:Canvas/Hud/KillSign/Banner/Label";
    const Trace trace = Play("--bot --watch " + label + ".Text.text");
    const auto kills = trace.StoreWrites("COINS");
    ASSERT_EQ(kills.size(), 6u);
    for (const char* clip : {"enemy_death", "coins_collect"}) {
        const auto heard = trace.Sounds("oneshot", clip, "Audio");
        ASSERT_EQ(heard.size(), kills.size()) << clip;
        for (std::size_t i = 0; i < kills.size(); ++i) EXPECT_DOUBLE_EQ(heard[i], kills[i].t);
    }
    // Once per patch, before that patch's first kill.
    const auto go = trace.Sounds("oneshot", "gogogo", "Audio");
    ASSERT_EQ(go.size(), 2u);
    EXPECT_LT(go[0], kills.front().t);
    EXPECT_GT(go[1], kills[2].t);
    EXPECT_LT(go[1], kills[3].t);

    std::set<std::string> signs;
    for (const Sample& s : trace.Watch(label, "text")) signs.insert(s.value.get<std::string>());
    EXPECT_TRUE(signs.count("HEADSHOT") && signs.count("SUPER KILL"))
        << ::testing::PrintToString(signs);
    int headshots = 0, superKills = 0;
    for (const char* clip : {"headshot_1", "headshot_2"})
        headshots += static_cast<int>(trace.Sounds("oneshot", clip, "Audio").size());
    for (const char* clip : {"superkill_1", "superkill_2"})
        superKills += static_cast<int>(trace.Sounds("oneshot", clip, "Audio").size());
    EXPECT_GT(headshots, 0);
    EXPECT_GT(superKills, 0);
    EXPECT_EQ(headshots + superKills, 6);
}

// The overlay as wired in the play scene: each hit the held finger takes lights the red edge, the
// warning comes up once the health is below a third and before the death, and the ring shows
// over the soldiers the gun is on.
TEST_F(FightDemoTest, TheOverlayShowsEveryHitTakenTheLowHealthAndTheTarget) {
    const std::string hud = "Gameplay:Canvas/Hud/";
    const Trace trace =
        Play(Input(kHoldAtCentre) + " --watch " + hud + "DamageEdge.CanvasGroup.alpha --watch " +
             hud + "LowHealth.active --watch Gameplay:Canvas/Reticle.active");
    const auto edge = trace.Watch(hud + "DamageEdge", "alpha");
    const auto hurt = HurtFrames(trace);
    ASSERT_GE(hurt.size(), 10u);
    for (const auto& [t, state] : hurt)
        EXPECT_GT(sim_test::LastAt(edge, t).get<double>(), 0.7) << "hurt at " << t;

    double low = -1, died = -1;
    for (const Sample& h : trace.Watch("@PlayerHealth", "health")) {
        if (low < 0 && h.value.get<int>() * 3 < 100) low = h.t;
        if (died < 0 && h.value == 0) died = h.t;
    }
    ASSERT_GT(low, 0);
    ASSERT_GT(died, low);
    const auto warning = trace.Watch(hud + "LowHealth", "active");
    EXPECT_EQ(sim_test::LastAt(warning, low - 0.01), false);
    EXPECT_EQ(sim_test::LastAt(warning, low), true);
    EXPECT_EQ(sim_test::LastAt(warning, (low + died) / 2), true);

    int ringed = 0;
    for (const Sample& r : trace.Watch("Gameplay:Canvas/Reticle", "active"))
        ringed += r.value == true;
    EXPECT_GE(ringed, 3);
}

}  // namespace fight_demo
