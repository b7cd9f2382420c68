/*
 * Checks the player's states, the touch area and two small behaviours by stepping the world in
 * frames of chosen length. A finger sets the input's hold; once the player is out of the running
 * state, its update turns that hold and the time since the last running frame into crouching or
 * shooting, and sets the animator's bools to match. Touches reach the input either through direct
 * calls of its handlers, which act at the current game time, or through the world's pointer queue,
 * which is read in the next frame. Time limits are tested on both sides of the edge.
 */
#include "player/player_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utils.h"
#include "engine/motion/animator.h"
#include "engine/ui/ui.h"
#include "level/game_state_manager1.h"
#include "player/camera_controller.h"
#include "player/input_manager.h"
#include "player/shoot_flag_aid.h"
#include "support/world_fixture.h"

namespace {

constexpr double kFrame = 0.125;  // exact in binary, so the 0.5 s lockout lands on a frame

// The player on its own, with a touch area driven through its pointer handlers.
class PlayerControllerTest : public testing_support::WorldTest {
protected:
    PlayerControllerTest() {
        Utils::playerIsDead = false;
        input = world.CreateObject("Touch")->AddBehaviour<InputManager>();
        engine::SceneObject* o = world.CreateObject("Player");
        animator = o->AddBehaviour<engine::Animator>();
        player = o->AddBehaviour<PlayerController>();
        player->inputManager = input;
        player->playerAnimator = animator;
        for (int i = 0; i < 3; ++i)
            player->playerModels.push_back(world.CreateObject("Model" + std::to_string(i), o));
    }
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) world.Frame(kFrame);
    }
    // Calls the handler directly, so the press counts from the current game time and needs neither
    // canvas nor queue.
    void Press() { input->OnPointerDown({{10, 20}, {0, 0}, 0, nullptr}); }
    void Release() { input->OnPointerUp({{10, 20}, {0, 0}, 0, nullptr}); }
    // The bools follow from the state: running sets Run, cover sets Crouch and shooting sets
    // neither. Checking them together catches an animation out of step with the state.
    void ExpectPose(PlayerState state, bool crouch, bool run) {
        EXPECT_EQ(player->playerState, state);
        EXPECT_EQ(animator->GetBool("Crouch"), crouch);
        EXPECT_EQ(animator->GetBool("Run"), run);
    }

    InputManager* input = nullptr;
    engine::Animator* animator = nullptr;
    PlayerController* player = nullptr;
};

TEST_F(PlayerControllerTest, FirstFrameShowsOnlyTheSelectedCharacter) {
    // The choice has to come before the first frame, in which the player switches its models on
    // and off.
    Utils::SelectedCharacterIndex(world, 1);
    Step();
    std::vector<bool> active;
    for (const auto& m : player->playerModels) active.push_back(m->ActiveSelf());
    EXPECT_EQ(active, (std::vector<bool>{false, true, false}));
}

// The last running frame is at 0.25 s. Four frames later 0.75 - 0.25 is exactly 0.5, which is not
// yet enough; the fifth makes 0.625 and the player rises. Letting go brings it down on the next
// frame, without a wait.
TEST_F(PlayerControllerTest, HoldingWhileArrivingInCoverRisesStrictlyAfterTheLockout) {
    Press();
    Step(2);  // running: the lockout clock follows
    ExpectPose(IsSwitching, false, true);
    player->SwicthState(IsCrouch);  // the cover waypoint
    Step(4);                        // exactly 0.5 s after the last switching frame
    ExpectPose(IsCrouch, true, false);
    Step();
    ExpectPose(IsShooting, false, false);
    Release();
    Step();
    ExpectPose(IsCrouch, true, false);
}

// Game time is a running sum of 1/60 s frames, so thirty of them measure a hair over or under
// 0.5 s depending on how far into the mission the crouch falls.
TEST(PlayerLockoutAtSixtyFrames, RisesOnTheThirtyFirstFrameAtEveryMissionTime) {
    // The start times vary the rounding of the summed clock. Frame 30 is the 0.5 s edge and must
    // still be refused whichever way it rounds, so frame 31 is the first that may rise.
    for (double crouchAt : {1.0, 8.0, 9.5, 12.0, 15.0, 20.0, 100.0}) {
        SCOPED_TRACE(testing::Message() << "crouch at " << crouchAt << " s");
        // A fresh world puts the clock back to 0 and the player back into running.
        engine::World world(testing_support::TestConfig());
        auto* input = world.CreateObject("Touch")->AddBehaviour<InputManager>();
        engine::SceneObject* o = world.CreateObject("Player");
        auto* player = o->AddBehaviour<PlayerController>();
        player->inputManager = input;
        player->playerAnimator = o->AddBehaviour<engine::Animator>();
        player->playerModels = {world.CreateObject("Model", o)};
        Utils::SelectedCharacterIndex(world, 0);
        input->OnPointerDown({{10, 20}, {0, 0}, 0, nullptr});  // held all the way to cover
        while (world.time().Now() < crouchAt) world.Frame(1.0 / 60.0);
        player->SwicthState(IsCrouch);
        int risenOn = 0;
        // Stops at the first risen frame. If there is none within 40, risenOn stays 0 and the
        // check below fails.
        for (int frame = 1; frame <= 40 && risenOn == 0; ++frame) {
            world.Frame(1.0 / 60.0);
            if (player->playerState == IsShooting) risenOn = frame;
        }
        EXPECT_EQ(risenOn, 31);
    }
}

TEST_F(PlayerControllerTest, EachStateFollowsTheTable) {
    struct Case {
        int start;
        bool hold;
        int framesInCover;  // after the last switching frame
        PlayerState state;
        bool crouch, run;
    };
    // Five frames make 0.625 s, past the lockout, while one or two stay inside it. The start value
    // is not final: outside running, an update works out crouching or shooting anew from the hold
    // and the clock, so a start in IsShooting can end in IsCrouch.
    const std::vector<Case> cases{
        {IsSwitching, true, 5, IsSwitching, false, true},  // never leaves switching by itself
        {IsCrouch, true, 5, IsShooting, false, false},
        {IsCrouch, true, 2, IsCrouch, true, false},
        {IsCrouch, false, 5, IsCrouch, true, false},
        {IsShooting, false, 5, IsCrouch, true, false},  // SwicthState(2) without a hold
        {IsShooting, true, 1, IsCrouch, true, false},   // inside the lockout
        {7, true, 5, IsShooting, false, false},         // unknown values count as cover
        {7, false, 1, IsCrouch, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "start " << c.start << " hold " << c.hold << " frames " << c.framesInCover);
        // One running frame restarts the lockout clock, so a row does not inherit time spent in
        // cover by the row before.
        player->SwicthState(IsSwitching);
        Step();
        if (c.hold) Press();
        player->SwicthState(c.start);
        Step(c.framesInCover);
        ExpectPose(c.state, c.crouch, c.run);
        // The shortest press here lasts one frame of 0.125 s, longer than a tap, so its hold ends
        // now and does not reach into the next row.
        Release();
    }
}

TEST_F(PlayerControllerTest, AValueThatIsNoStateIsStoredWithOneWarningNamingIt) {
    for (const int value : {IsSwitching, IsCrouch, IsShooting}) player->SwicthState(value);
    EXPECT_TRUE(capture.log.empty());
    // The values lie just outside the range on both sides, plus the largest int. They must be
    // stored unchanged, not clamped to a known state.
    for (const int value : {3, -1, 2147483647}) {
        SCOPED_TRACE(value);
        capture.log.clear();
        player->SwicthState(value);
        EXPECT_EQ(static_cast<int>(player->playerState), value);
        ASSERT_EQ(capture.log.size(), 1u);
        EXPECT_EQ(capture.log[0].level, engine::LogLevel::Warning);
        EXPECT_EQ(capture.log[0].text,
                  "PlayerController.SwicthState on \"Player\": " + std::to_string(value) +
                      " is none of IsSwitching (0), IsCrouch (1), IsShooting (2); it is stored, "
                      "and the next update takes it for being in cover");
    }
}

TEST_F(PlayerControllerTest, DeathAndRotationOperations) {
    player->PlayerDied();
    EXPECT_EQ(animator->TriggerCount("Death"), 1);
    player->transform().SetEulerAngles({10, 20, 30});
    player->ResetPlayerRotationInZ();
    const glm::vec3 e = player->transform().EulerAngles();
    EXPECT_NEAR(e.x, 10, 1e-3f);
    EXPECT_NEAR(e.y, 20, 1e-3f);
    // The angle is folded into one turn, so a z of 360 or -360 counts as 0 too.
    EXPECT_NEAR(std::fmod(e.z + 360.0f, 360.0f), 0, 1e-3f);
}

// The touch area as a full-screen transparent image on a canvas, fed by the world's pointer queue.
class InputManagerTest : public testing_support::WorldTest {
protected:
    // Anchors at opposite corners with no extra size stretch the area over the whole canvas, so
    // the presses used here land on it. An alpha of 0 does not keep the image from being hit.
    InputManagerTest() {
        engine::SceneObject* root = world.CreateObject("Canvas");
        root->AddBehaviour<engine::Canvas>()->matchWidthOrHeight = 0;
        root->AddBehaviour<engine::RectTransform>();
        engine::SceneObject* area = world.CreateObject("TouchArea", root);
        auto* rect = area->AddBehaviour<engine::RectTransform>();
        rect->anchorMin = {0, 0};
        rect->anchorMax = {1, 1};
        rect->sizeDelta = {0, 0};
        area->AddBehaviour<engine::Image>()->color = {0, 0, 0, 0};
        input = area->AddBehaviour<InputManager>();
        world.Frame(0.5);
        world.Frame(0.5);  // game time 1: from here a press of 0.1 s measures a hair over 0.1
    }
    // The event waits in the queue until the next Frame call, and counts from the time that frame
    // reaches.
    void Queue(engine::PointerEvent::Kind kind, glm::vec2 at) { world.QueuePointer({kind, at, 0}); }

    InputManager* input = nullptr;
};

TEST_F(InputManagerTest, PressHoldsAndDragFollowsOnlyWhilePressed) {
    Queue(engine::PointerEvent::Kind::Press, {100, 200});
    world.Frame(0.25);
    EXPECT_TRUE(input->onHold);
    EXPECT_EQ(input->pointerPosition, glm::vec2(100, 200));
    Queue(engine::PointerEvent::Kind::Drag, {150, 260});
    world.Frame(0.25);
    EXPECT_EQ(input->pointerPosition, glm::vec2(150, 260));
    Queue(engine::PointerEvent::Kind::Release, {150, 260});
    world.Frame(0.25);
    EXPECT_FALSE(input->onHold);  // a long press holds exactly while the finger is down

    // With no press in progress, a drag must leave the position where the finger was lifted.
    input->OnDrag({{400, 400}, {0, 0}, 0, nullptr});
    EXPECT_EQ(input->pointerPosition, glm::vec2(150, 260));
}

// A press of up to 0.1 s is a tap, whose hold outlasts the release by clickThreshold; the hold of
// a longer press ends with the release.
TEST_F(InputManagerTest, TapOfATenthHoldsForTheClickThresholdLongerOneDoesNot) {
    struct Case {
        double press;
        bool tap;
    };
    for (const Case& c : std::vector<Case>{{0.1, true}, {0.11, false}}) {
        SCOPED_TRACE(c.press);
        Queue(engine::PointerEvent::Kind::Press, {100, 200});
        world.Frame(0.25);
        Queue(engine::PointerEvent::Kind::Release, {100, 200});
        // The press arrived at the end of the previous frame and the release arrives at the end of
        // this one, so this frame's length is the length of the press.
        world.Frame(c.press);
        EXPECT_EQ(input->onHold, c.tap);
        world.Frame(0.05);
        EXPECT_EQ(input->onHold, c.tap);
        if (c.tap) {
            // The tap's hold does not follow drags: no press is in progress.
            input->OnDrag({{400, 400}, {0, 0}, 0, nullptr});
            EXPECT_EQ(input->pointerPosition, glm::vec2(100, 200));
        }
        world.Frame(0.1);  // 0.15 s after the release
        EXPECT_FALSE(input->onHold);
        world.Frame(0.25);
    }
}

// With 1/60 s frames a six-frame press is a tap of 0.1 s and fifteen frames after its release
// are 0.25 s, both a hair off in game time, by an amount that depends on the mission time.
TEST(InputTimingAtSixtyFrames, TapAndClickThresholdEdgesHoldAtEveryMissionTime) {
    // Six frames are the tap limit of 0.1 s and fifteen the threshold of 0.25 s. Both edges are
    // included, so the outcome changes only at frames 7 and 16, whichever way the clock rounds.
    for (double pressAt : {1.0, 8.0, 9.5, 12.0, 15.0, 20.0, 100.0}) {
        SCOPED_TRACE(testing::Message() << "press at " << pressAt << " s");
        engine::World world(testing_support::TestConfig());
        auto* input = world.CreateObject("Touch")->AddBehaviour<InputManager>();
        // Makes the threshold a whole number of frames, 15 x 1/60 s, so the test can stand exactly
        // on the edge.
        input->clickThreshold = 0.25f;
        auto frames = [&](int n) {
            for (int i = 0; i < n; ++i) world.Frame(1.0 / 60.0);
        };
        while (world.time().Now() < pressAt) frames(1);

        input->OnPointerDown({{10, 20}, {0, 0}, 0, nullptr});
        frames(6);
        input->OnPointerUp({{10, 20}, {0, 0}, 0, nullptr});
        EXPECT_TRUE(input->onHold) << "a press of 0.1 s is a tap";
        frames(15);
        EXPECT_TRUE(input->onHold) << "the tap holds for clickThreshold, 0.25 s included";
        frames(1);
        EXPECT_FALSE(input->onHold) << "and ends on the next frame";

        // The first tap's hold is already over, so only this press of about 0.117 s could leave
        // one behind.
        input->OnPointerDown({{10, 20}, {0, 0}, 0, nullptr});
        frames(7);
        input->OnPointerUp({{10, 20}, {0, 0}, 0, nullptr});
        EXPECT_FALSE(input->onHold) << "a press of seven frames is not a tap";
    }
}

TEST_F(InputManagerTest, VictoryClearsTheHoldEveryFrameAndThePlayerStaysDown) {
    engine::SceneObject* outcomeObject = world.CreateObject("GameState");
    outcomeObject->SetActive(false);  // its level start is not what this test is about
    auto* outcome = outcomeObject->AddBehaviour<GameStateManager1>();
    // The input has no link to the outcome; it learns of the victory through this static, which is
    // set by hand for the inactive object.
    GameStateManager1::Instance = outcome;
    engine::SceneObject* p = world.CreateObject("Player");
    auto* animator = p->AddBehaviour<engine::Animator>();
    auto* player = p->AddBehaviour<PlayerController>();
    player->inputManager = input;
    player->playerAnimator = animator;
    player->playerModels = {world.CreateObject("Model", p)};
    Utils::SelectedCharacterIndex(world, 0);
    player->SwicthState(IsCrouch);
    world.Frame(0.25);

    outcome->isLevelCompleted = true;
    Queue(engine::PointerEvent::Kind::Press, {100, 200});
    // With a finger down the player would rise after 0.5 s in cover. Eight frames of 0.25 s run to
    // 2 s, so staying in IsCrouch comes from the cleared hold and not from the lockout.
    for (int i = 0; i < 8; ++i) {
        world.Frame(0.25);
        EXPECT_FALSE(input->onHold);
        EXPECT_EQ(player->playerState, IsCrouch);
    }
}

TEST(PlayerTestBehaviour, ShootFollowsThePrimaryPointer) {
    engine::World world(testing_support::TestConfig());
    engine::SceneObject* o = world.CreateObject("Dummy");
    auto* animator = o->AddBehaviour<engine::Animator>();
    // It is given no links: it finds the animator on its own object and follows the world's
    // primary pointer, so no canvas or touch area is needed.
    o->AddBehaviour<PlayerTest>();
    world.QueuePointer({engine::PointerEvent::Kind::Press, {5, 5}, 0});
    world.Frame(0.1);
    EXPECT_TRUE(animator->GetBool("Shoot"));
    world.QueuePointer({engine::PointerEvent::Kind::Release, {5, 5}, 0});
    world.Frame(0.1);
    EXPECT_FALSE(animator->GetBool("Shoot"));
}

TEST(CameraControllerTest, DeathNarrowsTheRigCameraAndThePivotIsTheFirstChild) {
    engine::World world(testing_support::TestConfig());
    engine::SceneObject* rig = world.CreateObject("Rig");
    auto* controller = rig->AddBehaviour<CameraController>();
    // Made after the behaviour was added, so Pivot() cannot rely on a lookup done at that moment.
    // No frame runs in this test: both the pivot and the zoom must work on a rig that has not been
    // updated and has no target.
    engine::SceneObject* pivot = world.CreateObject("Pivot", rig);
    auto* cam = world.CreateObject("Camera", pivot)->AddBehaviour<engine::Camera>();
    controller->cam = cam;
    EXPECT_EQ(&controller->Pivot(), pivot);
    controller->PlayerDied();
    EXPECT_EQ(cam->fieldOfView, 30);
}

}  // namespace
