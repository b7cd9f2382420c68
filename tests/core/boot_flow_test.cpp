/*
 * Loads scenes into headless engine worlds and checks what the start-up behaviours do to the
 * platform, the clock and the set of loaded scenes. Time moves through Run and Frames, so an
 * effect due on a later frame is checked on both sides of that frame. ResolutionScaler::instance
 * is reached statically and not through a world, so the tests read it after loading the scene that
 * holds the scaler.
 */
#include <gtest/gtest.h>

#include "core/resolution_scaler.h"
#include "engine/scene/event_hook.h"
#include "engine/scene/world.h"
#include "support/world_fixture.h"

namespace {

using testing_support::WorldTest;

class BootFlowTest : public WorldTest {};

TEST_F(BootFlowTest, BootSceneOpensTheMenuAfterTwoSeconds) {
    ASSERT_NE(world.LoadSceneNow("Boot"), nullptr);
    // This ends half of a 1/60 s frame short of two seconds, so Boot must still be active; the two
    // frames after it carry the clock past the mark.
    Run(2.0 - 1.0 / 120);
    EXPECT_EQ(world.ActiveScene()->Name(), "Boot");
    Frames(2);
    EXPECT_EQ(world.ActiveScene()->Name(), "MainMenu");
    EXPECT_EQ(capture.scenesUnloaded, std::vector<std::string>{"Boot"});
    EXPECT_EQ(world.platform().TargetFrameRate(), 60);
    EXPECT_FALSE(world.platform().CursorVisible());
    EXPECT_TRUE(world.platform().CursorLocked());
}

TEST_F(BootFlowTest, ResolutionIsScaledOnceAndTheScalerSurvivesLoads) {
    struct Case {
        int w, h, expectW, expectH;
    };
    // Three quarters of each side is kept and the fraction dropped: 1081 x 0.75 = 810.75 gives 810
    // and 2401 x 0.75 = 1800.75 gives 1800, where rounding would give 811 and 1801.
    for (Case c : {Case{1080, 2400, 810, 1800}, Case{1081, 2401, 810, 1800}}) {
        SCOPED_TRACE(c.w);
        auto cfg = testing_support::TestConfig();
        cfg.screenWidth = c.w;
        cfg.screenHeight = c.h;
        engine::World w(cfg);
        ASSERT_NE(w.LoadSceneNow("Boot"), nullptr);
        EXPECT_EQ(w.platform().ScreenWidth(), c.expectW);
        EXPECT_EQ(w.platform().ScreenHeight(), c.expectH);
        // A second scaler in a later scene changes nothing but is kept as well.
        w.LoadSceneFromText(
            "Second",
            R"({"objects": [{"name": "S2", "behaviours": [{"type": "ResolutionScaler"}]}]})",
            engine::LoadSceneMode::Single);
        EXPECT_EQ(w.platform().ScreenWidth(), c.expectW);
        EXPECT_EQ(w.headless()->resolutionRequests.size(), 1u);
        ASSERT_TRUE(ResolutionScaler::instance);
        EXPECT_EQ(ResolutionScaler::instance->object().Name(), "ResolutionScaler");
        EXPECT_NE(w.FindByPath("DontDestroyOnLoad:S2"), nullptr);
        EXPECT_NE(w.FindByPath("DontDestroyOnLoad:ResolutionScaler"), nullptr);
        // Scale 1 brings back the native size, so the factor applies to the size before the first
        // scaling. Applied to the current 810 it would leave 810.
        ResolutionScaler::instance->SetResolutionCustom(1);
        EXPECT_EQ(w.platform().ScreenWidth(), c.w);
        EXPECT_EQ(w.platform().ScreenHeight(), c.h);
    }
}

TEST_F(BootFlowTest, ACustomResolutionIsHeldToWholePixelsOfASaneSize) {
    ASSERT_NE(world.LoadSceneNow("Boot"), nullptr);
    engine::SceneObject& scaler = ResolutionScaler::instance->object();
    struct Case {
        float scale;
        int w, h;
        // True when either side had to be held to the range 1 to 16384. At 7.0 the width 7560
        // fits, but 2400 x 7 = 16800 becomes 16384, and that alone is enough for a log line.
        bool said;
    };
    // 1080 x 2400 native. A negative scale once asked for -1080 x -2400, a huge one for INT_MIN.
    const Case cases[] = {
        {0.5f, 540, 1200, false},  {1.0f, 1080, 2400, false},   {-1.0f, 1, 1, true},
        {0.0f, 1, 1, true},        {1e-6f, 1, 1, true},         {5.0f, 5400, 12000, false},
        {7.0f, 7560, 16384, true}, {1e30f, 16384, 16384, true}, {3.4e38f, 16384, 16384, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        capture.log.clear();
        engine::InvokeOperation(scaler, "ResolutionScaler.SetResolutionCustom", c.scale);
        EXPECT_EQ(world.platform().ScreenWidth(), c.w);
        EXPECT_EQ(world.platform().ScreenHeight(), c.h);
        EXPECT_EQ(ResolutionScaler::instance->currentResolutionWidth, static_cast<float>(c.w));
        // One line for the pair, naming the operation.
        ASSERT_EQ(capture.log.size(), c.said ? 1u : 0u);
        if (c.said) {
            EXPECT_EQ(capture.log[0].text.rfind(
                          "ResolutionScaler.SetResolutionCustom: 1080 x 2400 times ", 0),
                      0u)
                << capture.log[0].text;
        }
    }
}

TEST_F(BootFlowTest, LevelsManagerResetsTimeAndAddsGameplayOnALaterFrame) {
    const char* mission = R"({"objects": [
        {"name": "Levels", "behaviours": [{"type": "LevelsManager"}]}]})";
    // A scale other than 1 is set first, since otherwise the reset by LevelsManager would not
    // show.
    world.SetTimeScale(0.5f);
    world.LoadSceneFromText("DemoMission", mission, engine::LoadSceneMode::Single);
    EXPECT_FLOAT_EQ(world.time().TimeScale(), 1.0f);  // on creation
    auto* manager = world.FindByPath("Levels");
    ASSERT_NE(manager, nullptr);
    engine::InvokeOperation(*manager, "LevelsManager.LoadScene", {});
    EXPECT_EQ(world.GetScene("Gameplay"), nullptr);  // completes on a later frame
    Frames(1);
    EXPECT_NE(world.GetScene("Gameplay"), nullptr);
    // Gameplay is added beside the mission and does not take over as the active scene.
    EXPECT_EQ(world.ActiveScene()->Name(), "DemoMission");
}

}  // namespace
