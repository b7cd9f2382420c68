/*
 * Exercises the level's scripted-event behaviours on small scenes written as JSON text. A test
 * loads a scene, calls a behaviour or switches an object on, and then checks which hooks fired,
 * what was logged or what reached the settings store. Timed tests advance the fixture's world with
 * `Frames` or `Run` and compare times read from its clock. The failure tests clear or count the
 * captured log, so an extra message fails them as surely as a missing one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utils.h"
#include "engine/motion/timeline.h"
#include "engine/platform/settings_store.h"
#include "level/delay_trigger_event.h"
#include "level/enable_disable_events.h"
#include "level/fader_components.h"
#include "level/intro_timeline.h"
#include "level/timeline_character.h"
#include "level/trigger_events.h"
#include "level/tutorial.h"
#include "support/world_fixture.h"

namespace {

using testing_support::WorldTest;

class ScriptedEventsTest : public WorldTest {
protected:
    // Takes the inside of the `objects` array, so several objects are passed separated by commas,
    // and at least one is needed because the first root is returned. Tests reach the other objects
    // by path. The scene name given here comes back in log texts as `Scripted.json`.
    engine::SceneObject* Load(const std::string& objects) {
        world.LoadSceneFromText("Scripted", R"({"objects": [)" + objects + "]}",
                                engine::LoadSceneMode::Single);
        return world.ActiveScene()->Roots().front();
    }
    double Now() { return world.time().Now(); }
};

// `tutorialEvents` holds a single empty hook and `characters` a single path, so 0 is the one valid
// index in both lists. Cast starts inactive so that the test chooses when its activation hook
// runs.
TEST_F(ScriptedEventsTest, AStepIndexOutsideTheListStopsTheStepWithOneError) {
    Load(R"({"name": "Tutorial", "behaviours": [{"type": "Tutorial", "tutorialEvents": [[]]}]},
            {"name": "Cast", "active": false, "behaviours": [{"type": "TimelineCharacter",
                "characters": ["Cast/A"]}], "children": [{"name": "A", "active": false}]})");
    struct Case {
        const char* target;
        const char* op;
        int arg;
        const char* says;
    };
    // Covers an index below the list, one past its end, and the largest int. Both operations must
    // report the same list name and the index exactly as it was passed.
    const Case cases[] = {
        {"Tutorial", "Tutorial.TutorialFunctions", -1, "tutorialEvents has no element -1"},
        {"Tutorial", "Tutorial.TutorialFunctions2", 5, "tutorialEvents has no element 5"},
        {"Tutorial", "Tutorial.TutorialFunctions", INT32_MAX,
         "tutorialEvents has no element 2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        capture.log.clear();
        // Wired in a hook, as the scene data does; the hook reports the operation that stopped.
        engine::EventHook hook;
        hook.AddAction(world.FindByPath(c.target), c.op, c.arg);
        hook.Invoke();
        // An assertion rather than an expectation, because the next checks read `log[0]`.
        ASSERT_EQ(capture.log.size(), 1u);
        EXPECT_EQ(capture.log[0].level, engine::LogLevel::Error);
        EXPECT_EQ(capture.log[0].text,
                  std::string("event hook: ") + c.op + " on \"" + c.target + "\": " + c.says);
    }
    // A stored character beyond the cast stops the activation hook the same way.
    capture.log.clear();
    // The index has to be stored before Cast is switched on, since activation is what reads it.
    Utils::SelectedCharacterIndex(world, -3);
    world.FindByPath("Cast")->SetActive(true);
    EXPECT_TRUE(capture.HasLogContaining("characters has no element -3", engine::LogLevel::Error));
    EXPECT_FALSE(world.FindByPath("Cast/A")->ActiveSelf());
}

// The hook switches its object off and on again, and switching on starts the hook anew inside
// itself. Each level has one such action, so there is a single chain and a single refusal at the
// depth limit. As the levels unwind, the last thing done was switching on, so the object ends up
// active.
TEST_F(ScriptedEventsTest, AnEnableHookThatSwitchesItsOwnObjectStopsAtAFixedDepth) {
    engine::SceneObject* o = Load(R"(
        {"name": "Blinker", "active": false, "behaviours": [{"type": "EnableDisableEvents",
            "OnGameobjectEnable": [{"target": "Blinker", "op": "SceneObject.SetActive", "arg": false},
                                   {"target": "Blinker", "op": "SceneObject.SetActive", "arg": true}]}]})");
    o->SetActive(true);
    ASSERT_EQ(capture.log.size(), 1u);
    EXPECT_EQ(capture.log[0].text,
              "event hook EnableDisableEvents.OnGameobjectEnable on \"Blinker\" (Scripted.json) "
              "runs inside itself 16 deep; the nested run is refused");
    EXPECT_TRUE(o->ActiveSelf());
}

TEST_F(ScriptedEventsTest, DelayedHooksThatDoubleThemselvesStopAtTheSequenceLimit) {
    engine::SceneObject* o = Load(R"({"name": "D", "behaviours": [{"type": "DelayTriggerEvent",
        "delayEvent": [{"target": "D", "op": "DelayTriggerEvent.CallAfterDelay", "arg": 0},
                       {"target": "D", "op": "DelayTriggerEvent.CallAfterDelay", "arg": 0}]}]})");
    // Every sequence that ends starts two more, so the count goes 1, 2, 4 and so on: 65536 after
    // 16 doublings, and the 17th would pass the limit of 100000. Many starts are refused after
    // that, yet one message is expected.
    o->Get<DelayTriggerEvent>()->CallAfterDelay(0);
    Frames(20);  // a million sequences by now, unchecked
    EXPECT_LE(world.scheduler().Count(), engine::Behaviour::kMaxSequences);
    ASSERT_EQ(capture.log.size(), 1u);
    EXPECT_EQ(capture.log[0].text,
              "a timed sequence of DelayTriggerEvent on \"D\" was refused: 100000 are running "
              "already (said once a run)");
}

// The two tutorials end separately. Six hooks are needed because `StartTutorial2` fires element 5,
// while `StartTutorial1` fires element 0 and `TutorialFunctions` the element it is given.
TEST_F(ScriptedEventsTest, TutorialStepsRunOnlyUntilTheTutorialEnds) {
    engine::SceneObject* o = Load(R"({"name": "Tutorial", "behaviours": [{"type": "Tutorial",
        "tutorialEvents": [[], [], [], [], [], []]}]})");
    auto* tutorial = o->Get<Tutorial>();
    std::vector<int> fired(6, 0);
    for (std::size_t i = 0; i < 6; ++i)
        tutorial->tutorialEvents[i].AddListener([&fired, i] { ++fired[i]; });

    tutorial->StartTutorial1();
    tutorial->TutorialFunctions(2);
    tutorial->StartTutorial2();
    EXPECT_EQ(fired, (std::vector<int>{1, 0, 1, 0, 0, 1}));

    tutorial->EndTutorial();
    EXPECT_EQ(world.store().GetInt("IsTut", 0), 1);
    tutorial->StartTutorial1();
    tutorial->TutorialFunctions(2);
    tutorial->StartTutorial2();  // the second tutorial is not done yet
    // Only the last count has risen: ending the first tutorial silences elements 0 and 2 but
    // leaves the second tutorial's start working.
    EXPECT_EQ(fired, (std::vector<int>{1, 0, 1, 0, 0, 2}));

    tutorial->EndTutorial2();
    EXPECT_EQ(world.store().GetInt("IsTut2", 0), 1);
    tutorial->StartTutorial2();
    EXPECT_EQ(fired, (std::vector<int>{1, 0, 1, 0, 0, 2}));
}

// Starting again while the timeline plays restarts it without dropping the first start's report,
// so two starts give two reports, both after the real end.
TEST_F(ScriptedEventsTest, EachTimelineStartReportsTheEndOnce) {
    engine::SceneObject* o = Load(R"(
        {"name": "Intro", "behaviours": [{"type": "TimelinePlayer"},
            {"type": "IntroTimeline", "playableDirector": "Intro", "introTimeline": "Cutscene"}]},
        {"name": "Cutscene", "behaviours": [{"type": "TimelineAsset", "duration": 1}]})");
    auto* intro = o->Get<IntroTimeline>();
    ASSERT_TRUE(IntroTimeline::Instance.get() == intro);
    std::vector<double> ends;
    intro->OnTimelineComplete.AddListener([&] { ends.push_back(Now()); });

    intro->StartIntroTimeline();
    Run(0.5);
    intro->StartIntroTimeline();  // plays again from the start: it now ends at 1.5 s
    EXPECT_TRUE(ends.empty());
    while (o->Get<engine::TimelinePlayer>()->IsPlaying()) Frames(1);
    const double stopped = Now();
    EXPECT_NEAR(stopped, 1.5, 2 * kStep);
    // The report may arrive in the frame where playback stops or in the one after, but not
    // earlier; the extra frame below allows for the later case.
    EXPECT_TRUE(ends.empty() || ends.front() >= stopped);
    Frames(1);
    ASSERT_EQ(ends.size(), 2u);
    // Exact equality holds because both reports read the clock in the same frame.
    EXPECT_EQ(ends[0], ends[1]);
    Run(1);
    EXPECT_EQ(ends.size(), 2u);
}

TEST_F(ScriptedEventsTest, DelayedHooksRunSideBySide) {
    engine::SceneObject* o = Load(R"({"name": "Delay", "behaviours": [{"type": "DelayTriggerEvent"},
        {"type": "FaderComponents", "duration": 0.75}]})");
    std::vector<double> delayed, faded;
    o->Get<DelayTriggerEvent>()->delayEvent.AddListener([&] { delayed.push_back(Now()); });
    o->Get<FaderComponents>()->DelayEvent.AddListener([&] { faded.push_back(Now()); });

    const double start = Now();
    o->Get<DelayTriggerEvent>()->CallAfterDelay(1);
    o->Get<FaderComponents>()->CallEventAfterDelay();
    Run(0.5);
    o->Get<DelayTriggerEvent>()->CallAfterDelay(1);
    Run(2);
    ASSERT_EQ(delayed.size(), 2u);
    // Hooks fire on frame boundaries, so a time may be off by one step; the tiny extra absorbs
    // rounding.
    EXPECT_NEAR(delayed[0] - start, 1.0, kStep + 1e-9);
    EXPECT_NEAR(delayed[1] - delayed[0], 0.5, kStep + 1e-9);
    ASSERT_EQ(faded.size(), 1u);
    EXPECT_NEAR(faded[0] - start, 0.75, kStep + 1e-9);
}

TEST_F(ScriptedEventsTest, TimelineCharacterOnlyEverSwitchesOn) {
    engine::SceneObject* o = Load(R"(
        {"name": "Cast", "active": false, "behaviours": [{"type": "TimelineCharacter",
            "characters": ["Cast/A", "Cast/B", "Cast/C"]}],
         "children": [{"name": "A", "active": false}, {"name": "B", "active": false},
                      {"name": "C", "active": false}]})");
    Utils::SelectedCharacterIndex(world, 0);
    o->SetActive(true);
    o->SetActive(false);
    // The choice changes while Cast is off and takes effect at the next activation. A keeps its
    // own active flag from the first one, so A and C both end up on.
    Utils::SelectedCharacterIndex(world, 2);
    o->SetActive(true);
    EXPECT_TRUE(o->Find("A")->ActiveSelf());
    EXPECT_FALSE(o->Find("B")->ActiveSelf());
    EXPECT_TRUE(o->Find("C")->ActiveSelf());
}

TEST_F(ScriptedEventsTest, ActivationAndTriggerHooks) {
    engine::SceneObject* o = Load(R"(
        {"name": "Zone", "active": false, "behaviours": [{"type": "EnableDisableEvents",
            "OnGameobjectEnable": [{"target": "Lamp", "op": "SceneObject.SetActive", "arg": true}],
            "OnGameobjectDisable": [{"target": "Lamp", "op": "SceneObject.SetActive", "arg": false}]},
            {"type": "TriggerEvents"}]},
        {"name": "Lamp", "active": false}, {"name": "Crate"}, {"name": "Barrel"})");
    engine::SceneObject* lamp = world.FindByPath("Lamp");
    o->SetActive(true);
    EXPECT_TRUE(lamp->ActiveSelf());

    int enters = 0, exits = 0;
    o->Get<TriggerEvents>()->OnTriggerEnterEvent.AddListener([&] { ++enters; });
    o->Get<TriggerEvents>()->OnTriggerExitEvent.AddListener([&] { ++exits; });
    // Every collider counts, whatever its tag: two contacts fire twice.
    world.DispatchTriggerEnter(*o, *world.FindByPath("Crate"));
    world.DispatchTriggerEnter(*o, *world.FindByPath("Barrel"));
    world.DispatchTriggerExit(*o, *world.FindByPath("Crate"));
    EXPECT_EQ(enters, 2);
    EXPECT_EQ(exits, 1);
    int collided = 0;
    // Adds one for each matching line. Two enters and one exit give 2, so the exit logs no such
    // line.
    for (const auto& l : capture.log) collided += l.text == "Collided";
    EXPECT_EQ(collided, 2);

    o->SetActive(false);
    EXPECT_FALSE(lamp->ActiveSelf());
}

TEST_F(ScriptedEventsTest, SetParentAsNullKeepsTheWorldPose) {
    Load(R"({"name": "Intro", "behaviours": [{"type": "TimelinePlayer"},
                {"type": "IntroTimeline", "playableDirector": "Intro"}]},
            {"name": "Truck", "position": [5, 0, 0], "children": [{"name": "Crate", "position": [0, 2, 0]}]})");
    engine::SceneObject* crate = world.FindByPath("Truck/Crate");
    world.FindByPath("Intro")->Get<IntroTimeline>()->SetParentAsNull(crate);
    EXPECT_EQ(crate->Parent(), nullptr);
    // The parent's (5, 0, 0) plus the local (0, 2, 0) gives (5, 2, 0). Had the local position been
    // kept on detaching, the crate would stand at (0, 2, 0).
    EXPECT_EQ(crate->transform().Position(), glm::vec3(5, 2, 0));
    EXPECT_EQ(world.FindByPath("Crate"), crate);
}

}  // namespace
