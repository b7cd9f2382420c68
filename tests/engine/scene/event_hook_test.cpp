// Event hooks: scene-wired actions in order, then listeners; arguments; skipped and bad actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "support/world_fixture.h"

namespace {

using engine::EventHook;
using engine::LogLevel;
using engine::Ref;
using engine::SceneDataError;
using engine::SceneObject;

// Points at the list of the test that is running and is null between tests, so operations have one
// place to report to without knowing the fixture.
std::vector<std::string>* g_calls = nullptr;
void Call(const std::string& what) {
    if (g_calls) g_calls->push_back(what);
}

// Scene data gives an enum argument as its number, so the values are part of what the tests check:
// 1 arrives as Green.
enum class EhColour { Red = 0, Green = 1 };

// Each operation records the object's name, its own name and the argument it received. One list of
// lines then shows the order, the receiver and how the argument was converted.
class EhTarget : public engine::Behaviour {
    IC_BEHAVIOUR(EhTarget)
public:
    // Nothing here assigns it, so it stays empty, and using it in Broken is what makes that
    // operation fail.
    Ref<SceneObject> nothing;
    void Ping() { Call(object().Name() + ".Ping"); }
    void SetCount(int v) { Call(object().Name() + ".SetCount " + std::to_string(v)); }
    // std::to_string writes a float with six decimals, so 1.5 is recorded as "1.500000".
    void SetSpeed(float v) { Call(object().Name() + ".SetSpeed " + std::to_string(v)); }
    void SetFlag(bool v) { Call(object().Name() + ".SetFlag " + (v ? "true" : "false")); }
    void SetLabel(const std::string& v) { Call(object().Name() + ".SetLabel " + v); }
    void SetColour(EhColour c) {
        Call(object().Name() + ".SetColour " + std::to_string(static_cast<int>(c)));
    }
    // An action without an argument arrives as null, which is recorded as "none".
    void Follow(SceneObject* o) {
        Call(object().Name() + ".Follow " + (o ? o->Name() : std::string("none")));
    }
    void Aim(EhTarget* t) {
        Call(object().Name() + ".Aim " + (t ? t->object().Name() : std::string("none")));
    }
    // Records the call before the failing line, so a test can tell that the operation was entered
    // and then stopped.
    void Broken() {
        Call(object().Name() + ".Broken");
        nothing->SetActive(false);
    }
};

// Holds hooks that are filled from scene data: `onFire` takes one array of actions, `steps` an
// array of such arrays.
class EhOwner : public engine::Behaviour {
    IC_BEHAVIOUR(EhOwner)
public:
    EventHook onFire;
    std::vector<EventHook> steps;
};

// A manager that publishes itself, as the play scene's managers do.
class EhManager : public EhTarget {
    IC_BEHAVIOUR(EhManager)
public:
    // Static, so it outlives a test's world; the test that uses it sets it to null at both ends.
    static inline Ref<EhManager> Instance;
    // The first manager to wake publishes itself and later ones leave it in place. Nothing hands
    // the role on when that manager is destroyed.
    void Awake() override {
        if (!Instance) Instance = this;
    }
};

// The names given here are the part after the dot in "EhTarget.Ping". No argument kind is stated:
// it follows from each method's parameter, so SetCount expects an integer and Follow an object.
IC_REGISTER(EhTarget, t) {
    t.Op("Ping", &EhTarget::Ping)
        .Op("SetCount", &EhTarget::SetCount)
        .Op("SetSpeed", &EhTarget::SetSpeed)
        .Op("SetFlag", &EhTarget::SetFlag)
        .Op("SetLabel", &EhTarget::SetLabel)
        .Op("SetColour", &EhTarget::SetColour)
        .Op("Follow", &EhTarget::Follow)
        .Op("Aim", &EhTarget::Aim)
        .Op("Broken", &EhTarget::Broken);
}

// Inherit makes the operations of EhTarget available under this type as well, as in
// "EhManager.SetCount". Instance is what a target written "@EhManager" is looked up through;
// EhTarget sets none, so "@EhTarget" is refused at load.
IC_REGISTER(EhManager, t) {
    t.Inherit<EhTarget>().Instance(&EhManager::Instance);
}

// These names are the keys in scene data, and they return in load errors, as in
// "EhOwner.onFire[0]".
IC_REGISTER(EhOwner, t) {
    t.Field("onFire", &EhOwner::onFire).Field("steps", &EhOwner::steps);
}

class EventHookTest : public testing_support::WorldTest {
protected:
    EventHookTest() { g_calls = &calls; }
    // The base class tears down after `calls` is destroyed, so the pointer is cleared first; an
    // operation that runs during teardown is then dropped instead of written to a dead list.
    ~EventHookTest() override { g_calls = nullptr; }

    // Puts `actions` into the scene text unchanged as the value of onFire, so it must be valid
    // JSON but need not be a valid hook. A hook that breaks the rules makes the load throw
    // SceneDataError from here. The returned behaviour belongs to the world and lasts as long as
    // its scene.
    EhOwner* LoadOwner(const std::string& actions) {
        world.LoadSceneFromText("Hooks", R"({"objects": [
            {"name": "A", "behaviours": [{"type": "EhTarget"}]},
            {"name": "Panel", "children": [{"name": "B", "behaviours": [{"type": "EhTarget"}]}]},
            {"name": "Owner", "behaviours": [{"type": "EhOwner", "onFire": )" +
                                             actions + "}]}]}");
        return world.FindByPath("Owner")->Get<EhOwner>();
    }
    std::vector<std::string> calls;
};

using Lines = std::vector<std::string>;

TEST_F(EventHookTest, ActionsRunInOrderThenListeners) {
    // One action for each kind of argument. The integer 2 is taken where a float is expected, the
    // second Follow leaves its argument out, and the last action switches off Panel, the parent of
    // B, after all the actions that use B.
    EhOwner* owner = LoadOwner(R"([
        {"target": "Panel/B", "op": "EhTarget.Ping"},
        {"target": "A", "op": "EhTarget.SetCount", "arg": -4},
        {"target": "A", "op": "EhTarget.SetSpeed", "arg": 1.5},
        {"target": "A", "op": "EhTarget.SetSpeed", "arg": 2},
        {"target": "A", "op": "EhTarget.SetFlag", "arg": true},
        {"target": "A", "op": "EhTarget.SetLabel", "arg": "go"},
        {"target": "A", "op": "EhTarget.SetColour", "arg": 1},
        {"target": "A", "op": "EhTarget.Follow", "arg": "Panel/B"},
        {"target": "A", "op": "EhTarget.Follow"},
        {"target": "A", "op": "EhTarget.Aim", "arg": "Panel/B"},
        {"target": "Panel", "op": "SceneObject.SetActive", "arg": false}
    ])");
    owner->onFire.AddListener([] { Call("listener 1"); });
    // Adds to the hook's own listeners while they are being run, so Invoke has to cope with the
    // list growing under it.
    owner->onFire.AddListener([owner] {
        Call("listener 2");
        owner->onFire.AddListener([] { Call("listener added while running"); });
    });
    owner->onFire.Invoke();
    // The listener added during the run is called in that same run, after those that were there
    // before.
    EXPECT_EQ(calls, (Lines{"B.Ping", "A.SetCount -4", "A.SetSpeed 1.500000", "A.SetSpeed 2.000000",
                            "A.SetFlag true", "A.SetLabel go", "A.SetColour 1", "A.Follow B",
                            "A.Follow none", "A.Aim B", "listener 1", "listener 2",
                            "listener added while running"}));
    EXPECT_FALSE(world.FindByPath("Panel")->ActiveSelf());
    EXPECT_EQ(owner->onFire.ListenerCount(), 3u);
    // Read back as scene data, arguments included.
    const nlohmann::json saved = engine::Registry::Of<EhOwner>().FindField("onFire")->save(*owner);
    // Eleven entries are the actions alone; listeners are code and are not saved, although three
    // are attached.
    ASSERT_EQ(saved.size(), 11u);
    EXPECT_EQ(saved[1]["arg"], -4);
    EXPECT_EQ(saved[5]["arg"], "go");
    // An object argument is written back as its path, not as the bare name "B".
    EXPECT_EQ(saved[7]["arg"], "Panel/B");
    // An action without an argument is saved without the key, rather than with a null.
    EXPECT_FALSE(saved[0].contains("arg"));
    owner->onFire.RemoveAllListeners();
    EXPECT_EQ(owner->onFire.ListenerCount(), 0u);
}

TEST_F(EventHookTest, AListenerMayClearTheListenersAndStillRunsToItsEnd) {
    // A hook of its own, with no owner object and no scene behind it.
    EventHook hook;
    // Enough captured text to live on the heap: a listener freed under its own call would
    // read freed memory here.
    const std::string note(64, 'x');
    // `hook` is captured by reference and `note` by copy, so the copy lives inside the listener.
    // It is read after the listeners have been removed, which works if Invoke keeps the running
    // listener alive until it returns.
    hook.AddListener([&hook, note] {
        hook.RemoveAllListeners();
        Call("cleared, note of " + std::to_string(note.size()));
    });
    // In place when Invoke starts, yet it must not run: removal counts at once, also for listeners
    // still waiting their turn.
    hook.AddListener([] { Call("never"); });
    hook.Invoke();
    EXPECT_EQ(calls, (Lines{"cleared, note of 64"}));
    EXPECT_EQ(hook.ListenerCount(), 0u);
}

TEST_F(EventHookTest, AnActionWhoseTargetIsGoneIsSkippedWithAWarning) {
    // The actions on A stand before and after the one on B, so the skipping is seen at both ends
    // of the list.
    EhOwner* owner = LoadOwner(R"([
        {"target": "A", "op": "EhTarget.Ping"},
        {"target": "Panel/B", "op": "EhTarget.Ping"},
        {"target": "A", "op": "EhTarget.SetCount", "arg": 2}
    ])");
    owner->onFire.AddListener([] { Call("listener"); });
    world.Destroy(world.FindByPath("A"));
    // The frame lets the destruction take effect before the hook runs.
    Frames(1);
    owner->onFire.Invoke();
    EXPECT_EQ(calls, (Lines{"B.Ping", "listener"}));
    int warnings = 0;
    for (const auto& l : capture.log) warnings += l.level == LogLevel::Warning;
    // One warning for each skipped action, and two of the three point at A.
    EXPECT_EQ(warnings, 2);
    EXPECT_TRUE(capture.HasLogContaining("\"A\"", LogLevel::Warning));

    // A target that lost the behaviour is skipped the same way.
    world.Destroy(world.FindByPath("Panel/B")->Get<EhTarget>());
    Frames(1);
    calls.clear();
    owner->onFire.Invoke();
    // B itself still exists and has lost just the behaviour, while A is still gone, so no action
    // is left to run. The log was not cleared, so the check below looks for the new wording
    // instead of counting.
    EXPECT_EQ(calls, (Lines{"listener"}));
    EXPECT_TRUE(capture.HasLogContaining("has no EhTarget", LogLevel::Warning));
}

// The failure inside an operation is caught around that one action: it becomes a logged error, and
// the rest of the hook goes on.
TEST_F(EventHookTest, AMissingReferenceStopsOnlyThatOperation) {
    EhOwner* owner = LoadOwner(R"([
        {"target": "A", "op": "EhTarget.Broken"},
        {"target": "Panel/B", "op": "EhTarget.Ping"}
    ])");
    owner->onFire.AddListener([] { Call("listener"); });
    owner->onFire.Invoke();
    // "A.Broken" is there because it was recorded before the failing line; the next action and the
    // listener follow as usual.
    EXPECT_EQ(calls, (Lines{"A.Broken", "B.Ping", "listener"}));
    int errors = 0;
    for (const auto& l : capture.log) errors += l.level == LogLevel::Error;
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(capture.HasLogContaining("EhTarget.Broken", LogLevel::Error));
}

TEST_F(EventHookTest, ListsOfHooksLoadAndInvokeOperationWorksFromCode) {
    // Each inner array is one hook. The empty one in the middle is valid, and the last one
    // switches off the object that holds it.
    world.LoadSceneFromText("Hooks", R"({"objects": [
        {"name": "A", "behaviours": [{"type": "EhTarget"}]},
        {"name": "Owner", "behaviours": [{"type": "EhOwner", "steps": [
            [{"target": "A", "op": "EhTarget.SetCount", "arg": 1}],
            [],
            [{"target": "A", "op": "EhTarget.SetCount", "arg": 3}, {"target": "Owner", "op": "SceneObject.SetActive", "arg": false}]
        ]}]}]})");
    EhOwner* owner = world.FindByPath("Owner")->Get<EhOwner>();
    ASSERT_EQ(owner->steps.size(), 3u);
    for (const auto& s : owner->steps) s.Invoke();
    // The empty hook leaves no line, so the two calls stand next to each other.
    EXPECT_EQ(calls, (Lines{"A.SetCount 1", "A.SetCount 3"}));
    EXPECT_FALSE(owner->object().ActiveSelf());

    SceneObject* a = world.FindByPath("A");
    engine::InvokeOperation(*a, "EhTarget.SetLabel", std::string("coded"));
    engine::InvokeOperation(*a, "EhTarget.SetSpeed", int32_t{3});  // an integer widens to a number
    EXPECT_EQ(calls.back(), "A.SetSpeed 3.000000");
    // The reverse of the widening above is refused: a float does not become an integer. Unlike a
    // failing action in a hook, a bad call from code throws to its caller.
    EXPECT_THROW(engine::InvokeOperation(*a, "EhTarget.SetCount", 1.5f), std::invalid_argument);
    EXPECT_THROW(engine::InvokeOperation(*a, "EhTarget.Nope", {}), std::invalid_argument);
    // EhOwner registers no Ping, and A carries no EhOwner either. The next line leaves out the
    // type, which the name must have.
    EXPECT_THROW(engine::InvokeOperation(*a, "EhOwner.Ping", {}), std::invalid_argument);
    EXPECT_THROW(engine::InvokeOperation(*a, "Ping", {}), std::invalid_argument);
    // The kind is found from the name alone, with no object at hand.
    EXPECT_EQ(engine::OperationArgKind("EhTarget.Follow"), engine::ArgKind::Object);
    EXPECT_EQ(engine::OperationArgKind("SceneObject.SetActive"), engine::ArgKind::Bool);

    EventHook coded;
    coded.AddAction(a, "EhTarget.SetFlag", true);
    // A wrong argument is refused when the action is added, so it does not wait for the first
    // Invoke to come out.
    EXPECT_THROW(coded.AddAction(a, "EhTarget.SetFlag", std::string("yes")), std::invalid_argument);
    coded.Invoke();
    EXPECT_EQ(calls.back(), "A.SetFlag true");
}

TEST_F(EventHookTest, APublishedManagerIsFoundWhenTheActionRuns) {
    // The static reference is shared by the whole process, so it is emptied before the test relies
    // on no manager being there.
    EhManager::Instance = nullptr;
    // The hook loads before any manager exists, as a mission loads before its play scene.
    EhOwner* owner = LoadOwner(R"([
        {"target": "@EhManager", "op": "EhManager.SetCount", "arg": 7},
        {"target": "A", "op": "EhTarget.Ping"},
        {"target": "@EhManager", "op": "EhTarget.Ping"}
    ])");
    // A target starting with "@" is looked up on each run. With no manager yet, both such actions
    // are skipped with a warning and the one between them still runs.
    owner->onFire.Invoke();
    EXPECT_EQ(calls, (Lines{"A.Ping"}));
    EXPECT_TRUE(capture.HasLogContaining("no EhManager is published for EhManager.SetCount",
                                         LogLevel::Warning));

    world.LoadSceneFromText("Play", R"({"objects": [
        {"name": "First", "behaviours": [{"type": "EhManager"}]},
        {"name": "Second", "behaviours": [{"type": "EhManager"}]}]})");
    calls.clear();
    owner->onFire.Invoke();
    // First woke before Second and kept the place. An action may name the manager's own type or
    // the base type, and both reach the same object.
    EXPECT_EQ(calls, (Lines{"First.SetCount 7", "A.Ping", "First.Ping"}));
    const nlohmann::json saved = engine::Registry::Of<EhOwner>().FindField("onFire")->save(*owner);
    // The name is saved, not the object it last led to, which would have been First.
    EXPECT_EQ(saved[0]["target"], "@EhManager");

    // The published one gone: skipped again, the rest runs.
    world.Destroy(world.FindByPath("Play:First"));
    Frames(1);
    calls.clear();
    owner->onFire.Invoke();
    // Second is still in the scene but does not step in, since publishing happens in Awake and its
    // Awake has already run.
    EXPECT_EQ(calls, (Lines{"A.Ping"}));
    EhManager::Instance = nullptr;
}

TEST_F(EventHookTest, BadActionsFailTheLoad) {
    struct Case {
        const char* actions;
        const char* field;
        const char* problem;
    };
    // 1.5 and 4021e39 are not written as integers, while 3000000000 is one but exceeds 2147483647,
    // hence the different wording. A missing argument is refused for SetCount, though Follow
    // accepts it as null. When the value is not an array at all, the error names the field without
    // an index.
    const Case cases[] = {
        {R"([{"target": "A", "op": "EhTarget.SetCount", "arg": 1.5}])", "EhOwner.onFire[0]",
         "expects integer"},
        {R"([{"target": "A", "op": "EhTarget.SetCount", "arg": 4021e39}])", "EhOwner.onFire[0]",
         "expects integer"},
        {R"([{"target": "A", "op": "EhTarget.SetCount", "arg": 3000000000}])", "EhOwner.onFire[0]",
         "outside"},
        {R"([{"target": "A", "op": "EhTarget.SetCount"}])", "EhOwner.onFire[0]", "expects integer"},
        {R"([{"target": "A", "op": "EhTarget.SetSpeed", "arg": "fast"}])", "EhOwner.onFire[0]",
         "expects number"},
        {R"([{"target": "A", "op": "EhTarget.SetFlag", "arg": 1}])", "EhOwner.onFire[0]",
         "expects flag"},
        {R"([{"target": "A", "op": "EhTarget.SetLabel", "arg": 2}])", "EhOwner.onFire[0]",
         "expects text"},
        {R"([{"target": "A", "op": "EhTarget.Follow", "arg": 2}])", "EhOwner.onFire[0]",
         "expects object"},
        {R"([{"target": "A", "op": "EhTarget.Follow", "arg": "Nowhere"}])", "EhOwner.onFire[0]",
         "no object at path"},
        {R"([{"target": "A", "op": "EhTarget.Ping", "arg": 1}])", "EhOwner.onFire[0]",
         "expects none"},
        {R"([{"target": "A", "op": "SceneObject.SetActive", "arg": "no"}])", "EhOwner.onFire[0]",
         "expects flag"},
        {R"([{"target": "A", "op": "SceneObject.Explode"}])", "EhOwner.onFire[0]",
         "no operation \"Explode\""},
        {R"([{"target": "A", "op": "EhTarget.Nope"}])", "EhOwner.onFire[0]",
         "no operation \"Nope\""},
        {R"([{"target": "A", "op": "Nope.Ping"}])", "EhOwner.onFire[0]", "unknown behaviour type"},
        {R"([{"target": "A", "op": "Ping"}])", "EhOwner.onFire[0]", "Type.Operation"},
        {R"([{"target": "Ghost", "op": "EhTarget.Ping"}])", "EhOwner.onFire[0]",
         "no object at path \"Ghost\""},
        {R"([{"target": "Panel", "op": "EhTarget.Ping"}])", "EhOwner.onFire[0]", "has no EhTarget"},
        {R"([{"target": "A", "op": "EhTarget.Ping", "when": 1}])", "EhOwner.onFire[0]",
         "unknown key \"when\""},
        {R"([{"op": "EhTarget.Ping"}])", "EhOwner.onFire[0]", "needs \"target\""},
        {R"([{"target": "@Nope", "op": "EhTarget.Ping"}])", "EhOwner.onFire[0]",
         "\"@Nope\": unknown behaviour type"},
        {R"([{"target": "@EhTarget", "op": "EhTarget.Ping"}])", "EhOwner.onFire[0]",
         "EhTarget publishes no Instance"},
        {R"({"target": "A"})", "EhOwner.onFire", "expected an array of actions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actions);
        try {
            LoadOwner(c.actions);
            // Reached when the load did not throw, which is itself the failure.
            ADD_FAILURE() << "loaded";
        } catch (const SceneDataError& e) {
            // The file name is made from the scene name given to LoadSceneFromText, as no file is
            // involved.
            EXPECT_EQ(e.file, "Hooks.json");
            EXPECT_EQ(e.object, "Owner");
            EXPECT_EQ(e.field, c.field);
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
        }
        // The refused load leaves no scene, so the next case starts from an empty world.
        EXPECT_TRUE(world.LoadedScenes().empty());
    }
}

// A button clicking itself, a toggle flipping itself, or a long chain of hooks: each is cut at a
// fixed depth with one error line, and the whole chain unwinds at once.
TEST_F(EventHookTest, AHookRunningInsideItselfIsCutAtAFixedDepth) {
    // The ping stands after the click, so it is recorded while the runs unwind. Counting pings
    // therefore counts the runs that were let in and still got to their end.
    const std::string self =
        R"({"name": "Btn", "behaviours": [{"type": "Button", "onClick": [)"
        R"({"target": "Btn", "op": "Button.Click"}, {"target": "A", "op": "EhTarget.Ping"}]}]})";
    std::string fan = R"({"name": "Btn", "behaviours": [{"type": "Button", "onClick": [)";
    for (int i = 0; i < 8; ++i) fan += R"({"target": "Btn", "op": "Button.Click"}, )";
    fan += R"({"target": "A", "op": "EhTarget.Ping"}]}]})";
    std::string chain;
    // Ten more links than the nesting limit, so the cut comes before the end of the chain.
    const int links = EventHook::kMaxHookNesting + 10;
    // Each button clicks the next one, B0 to B1 and so on, and the last pings A. No hook here runs
    // inside itself, so this chain meets the limit on nesting, not the one on re-entry.
    for (int i = 0; i < links; ++i)
        chain += (i ? ", " : "") + std::string(R"({"name": "B)") + std::to_string(i) +
                 R"(", "behaviours": [{"type": "Button", "onClick": [{"target": ")" +
                 (i + 1 < links ? "B" + std::to_string(i + 1) + R"(", "op": "Button.Click")"
                                : std::string(R"(A", "op": "EhTarget.Ping")")) +
                 "}]}]}";
    struct Case {
        std::string objects;
        const char* target;
        const char* op;
        std::size_t pings;
        std::string says;
    };
    const std::string deep = " runs inside itself " + std::to_string(EventHook::kMaxHookReentry) +
                             " deep; the nested run is refused";
    // kMaxHookReentry runs are let in and each still pings once. With eight clicks per run, the
    // clicks left over during the unwinding start nothing new, so that count stays the same. In
    // the chain, B0 up to the one before B<kMaxHookNesting> are already running when the next is
    // refused, and the last link with its ping is not reached, hence 0.
    const Case cases[] = {
        {self, "Btn", "Button.Click", EventHook::kMaxHookReentry,
         R"(event hook Button.onClick on "Btn" (Loop.json))" + deep},
        {R"({"name": "T", "behaviours": [{"type": "Toggle", "onValueChanged": [)"
         R"({"target": "T", "op": "Toggle.Flip"}, {"target": "A", "op": "EhTarget.Ping"}]}]})",
         "T", "Toggle.Flip", EventHook::kMaxHookReentry,
         R"(event hook Toggle.onValueChanged on "T" (Loop.json))" + deep},
        // Eight clicks of itself per run: without the unwinding this would be 8^16 runs.
        {fan, "Btn", "Button.Click", EventHook::kMaxHookReentry,
         R"(event hook Button.onClick on "Btn" (Loop.json))" + deep},
        {chain, "B0", "Button.Click", 0,
         "event hook Button.onClick on \"B" + std::to_string(EventHook::kMaxHookNesting) +
             "\" (Loop.json) runs inside " + std::to_string(EventHook::kMaxHookNesting) +
             " other hooks; the nested run is refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        // Single mode replaces the scene of the case before, so "A" and "Btn" lead to the objects
        // of this one.
        world.LoadSceneFromText(
            "Loop",
            R"({"objects": [{"name": "A", "behaviours": [{"type": "EhTarget"}]}, )" + c.objects +
                "]}",
            engine::LoadSceneMode::Single);
        for (int round = 1; round <= 2; ++round) {
            // A second, separate run is cut the same way: the cut lasts only until it unwinds.
            calls.clear();
            capture.log.clear();
            // Starts the chain from code, outside any hook, so the first hook run is the
            // outermost.
            engine::InvokeOperation(*world.FindByPath(c.target), c.op, {});
            EXPECT_EQ(calls.size(), c.pings) << "round " << round;
            // One line for the whole run, even where many nested clicks were turned away.
            ASSERT_EQ(capture.log.size(), 1u) << "round " << round;
            EXPECT_EQ(capture.log[0].level, LogLevel::Error);
            // The full text is compared, so the hook, its object, its file and the limit must all
            // be right.
            EXPECT_EQ(capture.log[0].text, c.says);
        }
    }
}

}  // namespace
