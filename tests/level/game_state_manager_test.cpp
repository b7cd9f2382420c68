/*
 * Drives the win, death, pause, scene change and coin operations of a loaded mission and checks
 * their visible results. The mission and the play scene are loaded together, a test calls an
 * operation on the outcome manager directly, then steps the world in frames of 1/64 s. Results are
 * read back from panels, the time scale and the store, and from the capture observer, which
 * records events, store writes, scene loads and log lines in order. Delays are pinned by stopping
 * just short of the deadline, checking that nothing has happened yet, and stepping past it.
 */
#include <gtest/gtest.h>

#include "ads/ads_controller.h"
#include "core/utils.h"
#include "engine/audio/audio.h"
#include "engine/motion/animator.h"
#include "engine/platform/settings_store.h"
#include "engine/scene/view.h"
#include "hud/audio_manager.h"
#include "hud/ui_manager.h"
#include "level/game_state_manager.h"
#include "level/game_state_manager1.h"
#include "level_fixture.h"

namespace {

using level_testing::LevelTest;
using level_testing::PatchJson;
using level_testing::WaveJson;

class GameStateTest : public LevelTest {
protected:
    // One patch with one wave is enough, because no test here calls StartLevel: the progression
    // object stays inactive and no wave or path interferes with the outcome under test.
    void SetUp() override { LoadLevel({PatchJson(0, {WaveJson(1, 0, {"Enemy0"})})}); }
    GameStateManager1& Outcome() { return Get<GameStateManager1>("Gameplay:Outcome"); }
    bool Active(const std::string& path) { return Obj(path)->ActiveSelf(); }
    // Counts writes rather than reading the value, so a key stored twice with the same value still
    // shows up.
    int Writes(const std::string& key) {
        int n = 0;
        for (const auto& w : capture.storeWrites) n += w.first == key;
        return n;
    }
    int WritesStartingWith(const std::string& prefix) {
        // rfind with position 0 can match only at the start of the key, which makes it a prefix
        // test.
        int n = 0;
        for (const auto& w : capture.storeWrites) n += w.first.rfind(prefix, 0) == 0;
        return n;
    }
};

TEST_F(GameStateTest, TheFirstFrameSetsUpTheLevel) {
    EXPECT_TRUE(GameStateManager1::Instance.get() == &Outcome());
    EXPECT_TRUE(GameStateManager::Instance.get() == &Get<GameStateManager>("TestMission:State"));
    // The scene file has the loading panel switched on, so finding it off proves that the first
    // frame hid it.
    EXPECT_FALSE(Active("Gameplay:Canvas/Loading"));
    EXPECT_EQ(world.time().TimeScale(), 1.0f);
    EXPECT_EQ(engine::Camera::Main()->fieldOfView, 40);  // set by GameStateManager on activation
    EXPECT_FALSE(Outcome().isLevelCompleted);
    // The ad controller made itself on first use and outlives the scenes.
    ASSERT_TRUE(AdsController::Instance);
    EXPECT_EQ(AdsController::Instance->object().GetScene()->Name(), "DontDestroyOnLoad");
}

TEST_F(GameStateTest, WinningRecordsTheMissionAndUnlocksTheNext) {
    struct Case {
        int level;
        int isTut, isTut2;  // stored values: 0 still to be shown
        bool unlocks, firstTutorial, secondTutorial;
    };
    // The first tutorial needs mission 0 with IsTut at 0, the second needs mission 1 with IsTut2
    // at 0. Mission 8 shows that zeros alone start neither, and mission 9 is the last, with
    // nothing after it to unlock.
    const Case cases[] = {
        {0, 0, 0, true, true, false},  {0, 1, 0, true, false, false},
        {1, 1, 0, true, false, true},  {1, 1, 1, true, false, false},
        {8, 0, 0, true, false, false}, {9, 0, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Utils::ResetFlags();
        // All cases share one loaded level, so the previous win must be undone or the check before
        // the delay ends would fail.
        Outcome().isLevelCompleted = false;
        world.store().SetInt("SELECTED_LEVEL", c.level);
        world.store().SetInt("IsTut", c.isTut);
        world.store().SetInt("IsTut2", c.isTut2);
        // Cleared after the setup above, so that what is counted below comes from the win itself.
        capture.storeWrites.clear();
        capture.events.clear();
        Outcome().LevelComplete();
        // The win comes 0.1 s after the call, which is 6.4 frames. This runs 5 of them, and the
        // two that follow reach 7 frames, or about 0.109 s.
        Run(0.1 - kStep);
        EXPECT_FALSE(Outcome().isLevelCompleted);
        Frames(2);
        EXPECT_TRUE(Outcome().isLevelCompleted);
        EXPECT_TRUE(Active("Gameplay:Canvas/Victory"));
        EXPECT_EQ(Writes("LEVEL_STATUS" + std::to_string(c.level + 1)), c.unlocks ? 1 : 0);
        // Together with the exact count above, this proves that no other mission's status was
        // written.
        EXPECT_EQ(WritesStartingWith("LEVEL_STATUS"), c.unlocks ? 1 : 0);
        if (c.unlocks) {
            EXPECT_EQ(Utils::LevelStatus(world, c.level + 1), 1);
        }
        EXPECT_EQ(Utils::isFirstTutorialActive, c.firstTutorial);
        EXPECT_EQ(Utils::isSecondTutorialActive, c.secondTutorial);
        EXPECT_EQ(capture.events,
                  std::vector<std::string>{"LevelCompleted : " + std::to_string(c.level)});
    }
    EXPECT_FALSE(Get<engine::AudioSource>("Gameplay:Audio/Music").IsPlaying());
}

TEST_F(GameStateTest, DeathShowsTheFailurePanelTwoSecondsLater) {
    world.store().SetInt("SELECTED_LEVEL", 0);
    int failHook = 0;
    Outcome().OnGameFail.AddListener([&] { ++failHook; });
    // Started here so that finding the music silent after the death means something.
    Get<AudioManager>("Gameplay:Audio").LevelStarted();
    Outcome().PlayerDied();
    EXPECT_TRUE(Utils::playerIsDead);
    EXPECT_EQ(Get<engine::Camera>("TestMission:Rig/Pivot/Camera").fieldOfView, 30);
    EXPECT_EQ(Get<engine::Animator>("TestMission:Player").TriggerCount("Death"), 1);
    EXPECT_EQ(failHook, 1);
    EXPECT_FALSE(Get<engine::AudioSource>("Gameplay:Audio/Music").IsPlaying());

    // 127 frames, one short of the 2 s delay; the next frame lands on it exactly.
    Run(2 - kStep);
    EXPECT_FALSE(Active("Gameplay:Canvas/Fail"));
    EXPECT_EQ(capture.CountEvent("LevelFailed : 0"), 0);
    Frames(1);
    EXPECT_TRUE(Active("Gameplay:Canvas/Fail"));
    EXPECT_FALSE(Active("Gameplay:Canvas/Hud"));
    EXPECT_TRUE(capture.HasLog("game failed at ui"));
    EXPECT_EQ(capture.CountEvent("LevelFailed : 0"), 1);
}

// LevelFail depends on the player being dead, and the fixture resets that flag before each test.
// The 3 s run outlasts the 2 s failure delay, so a panel that was merely late would be caught.
TEST_F(GameStateTest, FailingWhileAliveDoesNothing) {
    Outcome().LevelFail();
    Run(3);
    EXPECT_FALSE(Active("Gameplay:Canvas/Fail"));
    EXPECT_TRUE(capture.events.empty());
}

// The death comes 3 frames (about 0.047 s) into the 0.1 s wait for the win. The further 2.5 s
// covers both deadlines, so the pending win has had its chance to fire and must have been dropped.
TEST_F(GameStateTest, DyingJustBeforeTheWinLosesTheLevel) {
    Outcome().LevelComplete();
    Run(0.05);
    Outcome().PlayerDied();
    Run(2.5);
    EXPECT_FALSE(Outcome().isLevelCompleted);
    EXPECT_FALSE(Active("Gameplay:Canvas/Victory"));
    EXPECT_FALSE(capture.HasLog("game complete at ui"));
    EXPECT_EQ(WritesStartingWith("LEVEL_STATUS"), 0);
    EXPECT_EQ(capture.events, std::vector<std::string>{"LevelFailed : 0"});
    EXPECT_TRUE(Active("Gameplay:Canvas/Fail"));
}

// No frame runs between the call and the checks: unlike the outcome manager's PlayerDied, this one
// shows the panel without a delay.
TEST_F(GameStateTest, GameStateManagerFailsAtOnce) {
    Get<GameStateManager>("TestMission:State").PlayerDied();
    EXPECT_TRUE(Utils::playerIsDead);
    EXPECT_EQ(Get<engine::Animator>("TestMission:Player").TriggerCount("Death"), 1);
    EXPECT_TRUE(Active("Gameplay:Canvas/Fail"));
}

TEST_F(GameStateTest, PauseFreezesAndResumeThaws) {
    int pauseHook = 0;
    Outcome().OnGamePause.AddListener([&] { ++pauseHook; });
    capture.timeScales.clear();
    Outcome().LevelPaused();
    EXPECT_EQ(pauseHook, 1);
    EXPECT_TRUE(Active("Gameplay:Canvas/Pause"));
    // Pausing sets the scale twice and the second value stays in force. Neither is zero, so scaled
    // time still creeps forward.
    EXPECT_EQ(capture.timeScales, (std::vector<float>{1e-7f, 1e-5f}));
    EXPECT_EQ(world.time().TimeScale(), 1e-5f);
    Outcome().Resume();
    EXPECT_FALSE(Active("Gameplay:Canvas/Pause"));
    EXPECT_EQ(world.time().TimeScale(), 1.0f);
}

TEST_F(GameStateTest, TheAdCoverRunsInRealTimeWhilePaused) {
    // At this scale a 2.5 s wait in game time would take 250000 real seconds, so the cover can
    // close on schedule only by counting unscaled time.
    world.SetTimeScale(1e-5f);
    Outcome().ShowAdOnPauseAndCompleteAndFail();
    EXPECT_TRUE(Active("Gameplay:AdCover"));
    Run(2.5 - kStep);
    EXPECT_TRUE(Active("Gameplay:AdCover"));
    Frames(1);
    EXPECT_FALSE(Active("Gameplay:AdCover"));
}

TEST_F(GameStateTest, NextAloneLoadsNothing) {
    // A scale other than 1 makes the reset by Next visible.
    world.SetTimeScale(0.5f);
    capture.scenesLoaded.clear();
    Outcome().Next();
    Run(1);
    EXPECT_TRUE(capture.scenesLoaded.empty());
    EXPECT_TRUE(Active("Gameplay:Canvas/Loading"));
    EXPECT_EQ(world.time().TimeScale(), 1.0f);
}

TEST_F(GameStateTest, LeavingTheMissionIsASceneLoad) {
    struct Case {
        const char* name;
        void (GameStateManager1::*op)();
        double wait;
        std::vector<std::string> unloaded, loaded;
        std::vector<std::string> events;
    };
    // Unload order is part of the expectation: Restart drops the play scene first, the other two
    // drop the mission first. Restart alone waits, for 1 s.
    const Case cases[] = {
        {"LoadNextLevel",
         &GameStateManager1::LoadNextLevel,
         0,
         {"TestMission", "Gameplay"},
         {"TestMission"},
         {}},
        {"Restart",
         &GameStateManager1::Restart,
         1,
         {"Gameplay", "TestMission"},
         {"TestMission"},
         {}},
        {"MainMenu",
         &GameStateManager1::MainMenu,
         0,
         {"TestMission", "Gameplay"},
         {"MainMenu"},
         {"AbortMission"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case unloaded both scenes, so the level is built again. The captures are
        // cleared after this, since the rebuild loads scenes too.
        if (!world.GetScene("Gameplay")) LoadLevel({PatchJson(0, {WaveJson(1, 0, {"Enemy0"})})});
        world.SetTimeScale(0.5f);
        capture.scenesLoaded.clear();
        capture.scenesUnloaded.clear();
        capture.events.clear();
        (Outcome().*c.op)();
        // LoadNextLevel leaves the time scale alone, while the other two put it back to 1. The
        // std::string makes this a comparison of text instead of pointers.
        EXPECT_EQ(world.time().TimeScale(), c.name == std::string("LoadNextLevel") ? 0.5f : 1.0f);
        Run(c.wait);
        // Even with no wait, the operation only requests the load; the scenes change during the
        // next frame.
        EXPECT_TRUE(capture.scenesLoaded.empty());
        Frames(1);
        EXPECT_EQ(capture.scenesUnloaded, c.unloaded);
        EXPECT_EQ(capture.scenesLoaded, c.loaded);
        EXPECT_EQ(capture.events, c.events);
    }
}

TEST_F(GameStateTest, CoinsAreAddedToTheStoreAndShown) {
    world.store().SetInt("COINS", 995);
    Outcome().AdCoins(10);
    EXPECT_EQ(Utils::Coins(world), 1005);
    EXPECT_EQ(Get<engine::Text>("Gameplay:Canvas/Hud/Coins").text, "1K");
}

TEST_F(GameStateTest, TheCoinTotalIsHeldAtThe32BitLimits) {
    struct Case {
        int stored, added, expected;
        bool held;
    };
    // The first row would reach 2147483652 and is held at 2147483647. The fourth lands exactly on
    // the limit without passing it, and the last shows that a total below zero is allowed. The
    // first row must stay first, because the log check at the end quotes its numbers.
    const Case cases[] = {
        {INT32_MAX - 5, 10, INT32_MAX, true},  // once saved as -2147483644
        {INT32_MAX, INT32_MAX, INT32_MAX, true}, {INT32_MIN + 5, -10, INT32_MIN, true},
        {INT32_MAX - 10, 10, INT32_MAX, false},  {5, -10, -5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + " + " + std::to_string(c.added));
        world.store().SetInt("COINS", c.stored);
        Outcome().AdCoins(c.added);
        EXPECT_EQ(Utils::Coins(world), c.expected);
        EXPECT_EQ(Get<engine::Text>("Gameplay:Canvas/Hud/Coins").text,
                  UIManager::CoinText(c.expected));
    }
    // Said once a run, however often it happens.
    int lines = 0;
    // The log is not cleared between cases, so this covers the three that pass a limit.
    for (const auto& l : capture.log)
        lines += l.level == engine::LogLevel::Warning && l.text.rfind("COINS: ", 0) == 0;
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(
        capture.HasLog("COINS: 2147483642 + 10 leaves the 32-bit range; held at "
                       "2147483647 (said once a run)"));
}

}  // namespace
