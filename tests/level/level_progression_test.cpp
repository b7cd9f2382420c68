#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "engine/audio/audio.h"
#include "engine/motion/path.h"
#include "engine/motion/timeline.h"
#include "engine/ui/ui.h"
#include "hud/fader.h"
#include "hud/ui_manager.h"
#include "level/level_progression_manager.h"
#include "level/patch.h"
#include "level_fixture.h"
#include "player/camera_controller.h"
#include "player/player_controller.h"

namespace {

using level_testing::json;
using level_testing::LevelTest;
using level_testing::PatchJson;
using level_testing::WaveJson;

constexpr double kFrame = LevelTest::kStep;

// Entry 2 puts the player into cover when the mover reaches the path's last waypoint.
json CoverAtLastWaypoint() {
    json crouch = {{{"target", "Player"}, {"op", "PlayerController.SwicthState"}, {"arg", 1}}};
    return json::array({json::array(), json::array(), crouch});
}

class LevelProgressionTest : public LevelTest {
protected:
    bool Active(const std::string& path) { return Obj(path)->ActiveSelf(); }
    PlayerState State() { return Get<PlayerController>("TestMission:Player").playerState; }
    glm::vec3 PlayerPos() { return Obj("TestMission:Player")->transform().Position(); }
    engine::PathMover& Mover() { return Get<engine::PathMover>("TestMission:Player"); }
};

TEST_F(LevelProgressionTest, OneLastPatchRunsTheDefaultTimeline) {
    json patch = PatchJson(0, {WaveJson(2, 1, {"Enemy0", "Enemy1"}, {"Route0"})});
    patch["cameraRotAngleSettings"] = 12;
    patch["playerPathEvents"] = CoverAtLastWaypoint();
    LoadLevel({patch});
    double introComplete = -1, fadeStart = -1;

    LevelProgressionManager& level = StartLevel();
    level.patches[0].OnIntroComplete.AddListener([&] { introComplete = Since(); });
    Get<Fader>("Gameplay:Fader").OnClose.AddListener([&] { fadeStart = Since(); });

    // Level start: environment, counter, camera pitch, music and the level event, all at once.
    EXPECT_TRUE(Active("TestMission:Env0"));
    EXPECT_TRUE(Active("Gameplay:Canvas/Hud/Markers/M0"));
    EXPECT_FALSE(Active("Gameplay:Canvas/Hud/Markers/M1"));
    EXPECT_NEAR(Obj("TestMission:Rig/Pivot")->transform().LocalEulerAngles().x, 12, 1e-3);
    EXPECT_TRUE(Get<engine::AudioSource>("Gameplay:Audio/Music").IsPlaying());
    EXPECT_EQ(capture.events, std::vector<std::string>{"Level 0"});

    // t = 5: placed at the start point and sent along the path; no intro, so the hook fires now.
    EXPECT_DOUBLE_EQ(When([&] { return PlayerPos() == glm::vec3(7, 0, -3); }), 5.0);
    EXPECT_DOUBLE_EQ(introComplete, 5.0);
    EXPECT_EQ(Mover().pathContainer.get(), &Get<engine::WaypointPath>("TestMission:Path0"));
    // The last waypoint's event puts the player into cover.
    EXPECT_NEAR(When([&] { return State() == IsCrouch; }), 5.2, 2 * kFrame);

    // t = 6 the wave starts, t = 7 (after its start delay) its enemies, then its paths, switch on.
    EXPECT_DOUBLE_EQ(When([&] { return Active("TestMission:Enemy0"); }), 7.0);
    EXPECT_TRUE(Active("TestMission:Enemy1"));
    EXPECT_TRUE(Active("TestMission:Route0"));
    EXPECT_EQ(level.CurrentNoOfEnemiesInScene(), 2);

    RunTo(8);
    level.EnemyDied();
    RunTo(8.5);
    level.EnemyDied();
    EXPECT_EQ(level.CurrentNoOfEnemiesInScene(), 0);
    // One second after the last kill the player runs on; three seconds after it the fade starts.
    EXPECT_DOUBLE_EQ(When([&] { return State() == IsSwitching; }), 9.5);
    EXPECT_DOUBLE_EQ(When([&] { return Utils::isSwitchingPatches; }), 11.5);
    EXPECT_DOUBLE_EQ(fadeStart, 11.5);
    // The last patch: the level is complete 3 s after the fade starts, won 0.1 s after that.
    double won = When([&] { return Active("Gameplay:Canvas/Victory"); });
    EXPECT_GE(won, 14.6);
    EXPECT_LE(won, 14.6 + kFrame);
    EXPECT_TRUE(capture.HasLog("game complete at ui"));
    EXPECT_EQ(capture.CountEvent("LevelCompleted : 0"), 1);
    EXPECT_EQ(level.PatchIndex(), 0);
}

TEST_F(LevelProgressionTest, AWaveEndsOnItsCountWhateverItsEnemies) {
    struct Case {
        int noOfEnemies;
        json enemies;
        int deathsToEnd;
        int countAfter;
    };
    // The lowest integer is held there by a death instead of wrapping to the highest.
    const Case cases[] = {{3, {"Enemy0"}, 3, 0},
                          {1, {"Enemy0", "Enemy2"}, 1, 0},
                          {0, {"Enemy0"}, 1, -1},
                          {INT32_MIN, {"Enemy0"}, 1, INT32_MIN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noOfEnemies);
        world.LoadSceneFromText("Blank", R"({"objects": []})", engine::LoadSceneMode::Single);
        LoadLevel(
            {PatchJson(0, {WaveJson(c.noOfEnemies, 1, c.enemies), WaveJson(1, 0.5f, {"Enemy1"})})});
        LevelProgressionManager& level = StartLevel();
        RunTo(7);
        ASSERT_TRUE(Active("TestMission:Enemy0"));
        // Nothing ends a wave but death reports, however long it stays live.
        RunTo(20);
        for (int death = 1; death <= c.deathsToEnd; ++death) {
            EXPECT_FALSE(Active("TestMission:Enemy1")) << "before death " << death;
            level.EnemyDied();
            if (death == c.deathsToEnd) {
                EXPECT_EQ(level.CurrentNoOfEnemiesInScene(), c.countAfter);
                EXPECT_EQ(level.patches[0].waveIndex, 1);
            }
            Run(1);
        }
        EXPECT_TRUE(Active("TestMission:Enemy1"));
        EXPECT_EQ(level.CurrentNoOfEnemiesInScene(), 1);  // the next wave counts its own
    }
}

TEST_F(LevelProgressionTest, ADeathDuringTheStartDelayAdvancesAtOnce) {
    LoadLevel({PatchJson(0, {WaveJson(1, 2, {"Enemy0"}), WaveJson(2, 1, {"Enemy1"})})});
    Obj("TestMission:Player")->Get<PlayerController>()->playerState = IsCrouch;
    LevelProgressionManager& level = StartLevel();
    RunTo(6.5);  // the first wave waits its 2 s start delay; no wave counts
    ASSERT_EQ(level.CurrentNoOfEnemiesInScene(), 0);
    level.EnemyDied();
    EXPECT_EQ(level.CurrentNoOfEnemiesInScene(), -1);
    EXPECT_EQ(level.patches[0].waveIndex, 1);

    // The second wave starts after its own delay; the player runs on 1 s after the report.
    EXPECT_DOUBLE_EQ(When([&] { return Active("TestMission:Enemy1"); }), 7.5);
    EXPECT_EQ(level.CurrentNoOfEnemiesInScene(), 2);
    EXPECT_DOUBLE_EQ(When([&] { return State() == IsSwitching; }), 7.5);
    // The first wave's sequence wakes at 8 and reads the wave that is current by then.
    RunTo(9);
    EXPECT_FALSE(Active("TestMission:Enemy0"));
    EXPECT_EQ(level.CurrentNoOfEnemiesInScene(), 2);
}

TEST_F(LevelProgressionTest, PathEventListenersAccumulateOverPatches) {
    json p0 = PatchJson(0, {WaveJson(1, 0, {"Enemy0"})});
    json p1 = PatchJson(1, {WaveJson(1, 0, {"Enemy1"})});
    p0["playerPathEvents"] = json::array({json::array()});
    p1["playerPathEvents"] = json::array({json::array(), json::array()});
    LoadLevel({p0, p1});
    LevelProgressionManager& level = StartLevel();
    int first0 = 0, second0 = 0, second1 = 0;
    level.patches[0].playerPathEvents[0].AddListener([&] { ++first0; });
    level.patches[1].playerPathEvents[0].AddListener([&] { ++second0; });
    level.patches[1].playerPathEvents[1].AddListener([&] { ++second1; });

    RunTo(7);
    EXPECT_EQ(first0, 1);
    level.EnemyDied();
    // The fade starts 3 s after the kill and the second patch begins with it.
    RunTo(10 - kFrame);
    EXPECT_FALSE(Active("TestMission:Env1"));
    RunTo(10);
    EXPECT_TRUE(Utils::isSwitchingPatches);
    EXPECT_TRUE(Active("TestMission:Env1"));
    EXPECT_TRUE(Active("TestMission:Env0"));  // never switched off here
    EXPECT_EQ(level.PatchIndex(), 1);
    auto& markers = Get<UIManager>("Gameplay:UI").patchCounterUI;
    EXPECT_EQ(markers[0]->color, glm::vec4(1, 0, 0, 1));
    EXPECT_NE(markers[1]->color, glm::vec4(1, 1, 1, 1));

    // Waypoint 0 of the second path runs the second patch's entry 0 once per listener (both
    // patches added one); waypoint 1 only had a listener from the second patch.
    RunTo(15);
    EXPECT_EQ(second0, 0);
    RunTo(15.5);
    EXPECT_EQ(first0, 1);
    EXPECT_EQ(second0, 2);
    EXPECT_EQ(second1, 1);
}

TEST_F(LevelProgressionTest, MorePathEventsThanWaypointsAreKeptButWarned) {
    json patch = PatchJson(0, {WaveJson(1, 0, {"Enemy0"})});
    patch["playerPathEvents"] =
        json::array({json::array(), json::array(), json::array(), json::array()});
    LoadLevel({patch});
    LevelProgressionManager& level = StartLevel();
    int fired[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        level.patches[0].playerPathEvents[static_cast<std::size_t>(i)].AddListener(
            [&, i] { ++fired[i]; });
    RunTo(6);
    EXPECT_TRUE(capture.HasLogContaining("path event 3 of patch 0 has no waypoint",
                                         engine::LogLevel::Warning));
    EXPECT_FALSE(capture.HasLogContaining("path event 2", engine::LogLevel::Warning));
    EXPECT_EQ(Mover().events.size(), 4u);
    EXPECT_EQ(Mover().events[3].ListenerCount(), 1u);
    EXPECT_EQ((std::vector<int>{fired[0], fired[1], fired[2], fired[3]}),
              (std::vector<int>{1, 1, 1, 0}));
}

TEST_F(LevelProgressionTest, PlacementMovesThePlayerButKeepsItsRotation) {
    LoadLevel({PatchJson(0, {WaveJson(1, 0, {"Enemy0"})})});
    const glm::quat before = Obj("TestMission:Player")->transform().Rotation();
    Level().SetPlayerPosAndRot();
    EXPECT_EQ(PlayerPos(), glm::vec3(7, 0, -3));
    EXPECT_TRUE(glm::all(
        glm::epsilonEqual(Obj("TestMission:Player")->transform().Rotation(), before, 1e-6f)));
}

TEST_F(LevelProgressionTest, AnIntroHoldsThePlayerAndTheFirstWave) {
    json patch = PatchJson(0, {WaveJson(1, 0.5f, {"Enemy0"})});
    patch["playIntro"] = true;
    LoadLevel({patch});
    double introComplete = -1;
    LevelProgressionManager& level = StartLevel();
    level.patches[0].OnIntroComplete.AddListener([&] { introComplete = Since(); });

    RunTo(5);
    EXPECT_TRUE(Get<engine::TimelinePlayer>("TestMission:Intro").IsPlaying());
    EXPECT_TRUE(Mover().IsPaused());
    Frames(1);
    EXPECT_EQ(State(), IsCrouch);
    EXPECT_EQ(PlayerPos(), glm::vec3(7, 0, -3));  // held at the start point, not on the path

    // The cutscene lasts 2 s; the hook fires on the first frame it no longer plays.
    double end = When([&] { return introComplete >= 0; });
    EXPECT_GE(end, 7.0);
    EXPECT_LE(end, 7.0 + 2 * kFrame);
    EXPECT_DOUBLE_EQ(When([&] { return Active("TestMission:Enemy0"); }), introComplete + 1.5);
}

TEST_F(LevelProgressionTest, AWaypointEventIndexOutsideTheMoversRangeIsRefused) {
    LoadLevel({PatchJson(0, {WaveJson(1, 0, {"Enemy0"})})});
    LevelProgressionManager& level = StartLevel();
    const int last = static_cast<int>(engine::PathMover::kMaxWaypointEvents) - 1;
    struct Case {
        int index;
        bool kept;
    };
    // -1 once wrapped the mover's resize to zero and wrote past the end; the largest integer
    // asked for 96 GiB of hooks.
    const Case cases[] = {{-1, false},        {INT32_MIN, false}, {last + 1, false},
                          {INT32_MAX, false}, {last, true},       {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const std::size_t before = Mover().events.size();
        capture.log.clear();
        engine::InvokeOperation(level.object(), "LevelProgressionManager.AddEventToSpline",
                                c.index);
        int errors = 0;
        for (const auto& l : capture.log) errors += l.level == engine::LogLevel::Error;
        if (c.kept) {
            EXPECT_EQ(errors, 0);
            EXPECT_GT(Mover().events.size(), static_cast<std::size_t>(c.index));
        } else {
            ASSERT_EQ(capture.log.size(), 1u);
            EXPECT_EQ(capture.log[0].text,
                      "LevelProgressionManager.AddEventToSpline: waypoint event index " +
                          std::to_string(c.index) + " is outside 0.." + std::to_string(last) +
                          "; refused");
            EXPECT_EQ(Mover().events.size(), before);
        }
    }
    EXPECT_EQ(Mover().events.size(), engine::PathMover::kMaxWaypointEvents);
    EXPECT_THROW(Mover().WaypointEvent(engine::PathMover::kMaxWaypointEvents), std::out_of_range);
}

}  // namespace
