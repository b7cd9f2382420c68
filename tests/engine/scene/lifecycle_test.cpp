// Lifecycle hooks, activation, deferral, fixed steps, destruction, Ref and Random.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/scene/registry.h"
#include "engine/scene/world.h"
#include "support/world_fixture.h"

namespace {

using engine::Behaviour;
using engine::FramePhase;
using engine::LogLevel;
using engine::Ref;
using engine::SceneObject;
using engine::Task;

// Points at a vector owned by the running test, or is null when nobody records, in which case
// Trace drops the line. The owner sets it and must clear it before the vector goes away, as hooks
// can still run while a world is torn down.
std::vector<std::string>* g_trace = nullptr;

void Trace(const std::string& line) {
    if (g_trace) g_trace->push_back(line);
}

// Records every hook as "label.Hook" and runs an optional test action after it.
class LcProbe : public Behaviour {
    IC_BEHAVIOUR(LcProbe)
public:
    static inline std::string nextLabel = "p";  // the label of the next probe, for Awake
    // Read at construction because AddBehaviour on an active object runs Awake and OnEnable before
    // it returns. A label assigned through the returned pointer comes too late for those two
    // hooks.
    std::string label = nextLabel;
    // Called after the hook's own line is recorded, so whatever the action causes at once is
    // listed behind that line. It receives the bare hook name, such as "Update", without the
    // label.
    std::function<void(LcProbe&, const std::string&)> then;
    std::function<void(LcProbe&)> onFree;  // runs in the destructor
    // Static, so it outlives any one test and its world. It can be published again because a Ref
    // reads empty once its target is destroyed.
    static inline Ref<LcProbe> Instance;

    ~LcProbe() override {
        if (onFree) onFree(*this);
    }

    void Awake() override { Rec("Awake"); }
    void OnEnable() override { Rec("OnEnable"); }
    void Start() override { Rec("Start"); }
    void Update() override { Rec("Update"); }
    void LateUpdate() override { Rec("LateUpdate"); }
    void FixedUpdate() override { Rec("FixedUpdate"); }
    void OnDisable() override { Rec("OnDisable"); }
    void OnDestroy() override { Rec("OnDestroy"); }

    void Rec(const std::string& hook) {
        Trace(label + "." + hook);
        if (auto f = then) f(*this, hook);  // a copy: the action may replace itself
    }
    // Writes its lines with Trace and not Rec, so the `then` action does not see them. The two
    // lines mark where in a frame each wait resumes: NextFrame after the frame callbacks and
    // before LateUpdate, EndOfFrame after LateUpdate and before destruction.
    Task NextFrameThenEnd() {
        co_await engine::NextFrame{};
        Trace(label + ".seq:NextFrame");
        co_await engine::EndOfFrame{};
        Trace(label + ".seq:EndOfFrame");
    }
};

// The probe in OrderScene records even its Awake as "loaded", so a loaded label has to be in place
// before the first hook runs.
IC_REGISTER(LcProbe, t) {
    t.Field("label", &LcProbe::label);
    t.Instance(&LcProbe::Instance);
}

// Records its Start, FixedUpdate and trigger contacts, the contacts with the phase they came in.
class LcContactProbe : public Behaviour {
    IC_BEHAVIOUR(LcContactProbe)
public:
    void Start() override { Trace(object().Name() + ".Start"); }
    void FixedUpdate() override { Trace(object().Name() + ".FixedUpdate"); }
    // The phase is part of the line because a contact can arrive before the behaviour's Start, and
    // the test has to show that it came from the physics phase.
    void OnTriggerEnter(SceneObject& other) override {
        Trace(object().Name() + ".OnTriggerEnter:" + other.Name() + " @" +
              engine::FramePhaseName(engine::World::Current().Phase()));
    }
};

IC_REGISTER(LcContactProbe, t) {
    (void)t;
}

// Runs a test action at the end of every frame.
class FrameEndProbe : public engine::EngineObserver {
public:
    std::function<void()> then;
    void OnFrameEnd() override {
        if (then) then();
    }
};

class LifecycleTest : public testing_support::WorldTest {
protected:
    LifecycleTest() { g_trace = &trace; }
    // Runs before the `trace` member and the base class with its world are destroyed. Hooks fired
    // by the world's teardown then find a null pointer instead of a dead vector.
    ~LifecycleTest() override { g_trace = nullptr; }

    // Sets the shared label for this one AddBehaviour call and then puts the default back, so
    // probes made in other ways still record as "p". On an active object Awake and OnEnable have
    // already run when this returns, so an action assigned to the result cannot see them.
    LcProbe* Probe(SceneObject* o, const std::string& label) {
        LcProbe::nextLabel = label;
        auto* p = o->AddBehaviour<LcProbe>();
        LcProbe::nextLabel = "p";
        return p;
    }
    // Hooks of `label` recorded so far, then forgets them.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        // The swap empties the same vector g_trace points at, so recording goes on without setting
        // the pointer again.
        out.swap(trace);
        return out;
    }
    // Counts over the whole captured log, which Take does not clear, so a second error in a test
    // reads as 2 and not as 1.
    int ErrorCount() const {
        int n = 0;
        for (const auto& l : capture.log) n += l.level == LogLevel::Error;
        return n;
    }

    std::vector<std::string> trace;
};

using Lines = std::vector<std::string>;

TEST_F(LifecycleTest, HooksRunInOrderOverTheLifeOfABehaviour) {
    SceneObject* o = world.CreateObject("O");
    // The label is set after AddBehaviour, so Awake and OnEnable record the default label.
    o->AddBehaviour<LcProbe>();
    EXPECT_EQ(Take(), (Lines{"p.Awake", "p.OnEnable"}));

    world.Frame(0.01);  // shorter than a fixed step: no FixedUpdate yet
    EXPECT_EQ(Take(), (Lines{"p.Start", "p.Update", "p.LateUpdate"}));
    world.Frame(0.015);  // the accumulated 0.025 s holds one step
    EXPECT_EQ(Take(), (Lines{"p.FixedUpdate", "p.Update", "p.LateUpdate"}));

    // Destroy only marks the object. Its hooks still run through the next frame, and OnDisable and
    // OnDestroy come at the end of that frame.
    world.Destroy(o);
    EXPECT_TRUE(o->PendingDestroy());
    EXPECT_TRUE(Take().empty());
    // The last step left 0.005 s over, and 0.01 s more makes 0.015 s, which is short of a 0.02 s
    // step. That is why no FixedUpdate is expected here.
    world.Frame(0.01);
    EXPECT_EQ(Take(), (Lines{"p.Update", "p.LateUpdate", "p.OnDisable", "p.OnDestroy"}));
    world.Frame(0.01);
    EXPECT_TRUE(Take().empty());
}

TEST_F(LifecycleTest, AwakeWaitsForTheFirstActivationAndRunsOnce) {
    SceneObject* o = world.CreateObject("O");
    o->SetActive(false);
    // Adding a behaviour to an inactive object runs no hook at all; Awake is held back until the
    // object is first active.
    LcProbe* p = Probe(o, "p");
    Frames(2);
    EXPECT_TRUE(Take().empty());

    o->SetActive(true);
    EXPECT_EQ(Take(), (Lines{"p.Awake", "p.OnEnable"}));
    o->SetActive(true);  // already active: nothing runs
    EXPECT_TRUE(Take().empty());
    Frames(1);
    EXPECT_EQ(Take(), (Lines{"p.Start", "p.Update", "p.LateUpdate"}));

    o->SetActive(false);
    // The repeated call changes nothing, so a single OnDisable is expected.
    o->SetActive(false);
    EXPECT_EQ(Take(), (Lines{"p.OnDisable"}));
    Frames(1);
    EXPECT_TRUE(Take().empty());
    o->SetActive(true);
    Frames(1);
    // No second Awake or Start.
    EXPECT_EQ(Take(), (Lines{"p.OnEnable", "p.FixedUpdate", "p.Update", "p.LateUpdate"}));

    // The behaviour's own switch: OnDisable / OnEnable, no Update while off.
    p->SetEnabled(false);
    // A frame passes while the behaviour is off. Any Update, LateUpdate or FixedUpdate from it
    // would show up between the two expected lines.
    Frames(1);
    p->SetEnabled(true);
    EXPECT_EQ(Take(), (Lines{"p.OnDisable", "p.OnEnable"}));
}

// Awake depends on the object being active alone, while OnEnable and Start also need the
// behaviour's own switch. Once that is turned on, OnEnable runs at once and Start waits for the
// next frame.
TEST_F(LifecycleTest, ADisabledBehaviourAwakesButDoesNotEnableOrStart) {
    SceneObject* o = world.CreateObject("O");
    o->SetActive(false);
    LcProbe* p = Probe(o, "p");
    p->SetEnabled(false);
    o->SetActive(true);
    Frames(2);
    EXPECT_EQ(Take(), (Lines{"p.Awake"}));
    p->SetEnabled(true);
    Frames(1);
    EXPECT_EQ(Take(), (Lines{"p.OnEnable", "p.Start", "p.Update", "p.LateUpdate"}));
}

TEST_F(LifecycleTest, ActivatingAParentRunsOnlyChildrenThatAreThemselvesActive) {
    SceneObject* parent = world.CreateObject("Parent");
    parent->SetActive(false);
    // A child made under an inactive parent keeps its own switch on but is not effectively active.
    // This is the difference between ActiveSelf and ActiveInHierarchy that the checks below rely
    // on.
    SceneObject* on = world.CreateObject("On", parent);
    SceneObject* off = world.CreateObject("Off", parent);
    off->SetActive(false);
    SceneObject* grandchild = world.CreateObject("Grand", on);
    Probe(parent, "parent");
    Probe(on, "on");
    Probe(off, "off");
    Probe(grandchild, "grand");
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(on->ActiveSelf());
    EXPECT_FALSE(on->ActiveInHierarchy());

    // Activation goes from the parent down, and each object finishes Awake and OnEnable before its
    // children begin. Off is passed over because its own switch is off.
    parent->SetActive(true);
    EXPECT_EQ(Take(), (Lines{"parent.Awake", "parent.OnEnable", "on.Awake", "on.OnEnable",
                             "grand.Awake", "grand.OnEnable"}));
    EXPECT_FALSE(off->ActiveInHierarchy());

    parent->SetActive(false);
    EXPECT_EQ(Take(), (Lines{"parent.OnDisable", "on.OnDisable", "grand.OnDisable"}));
    EXPECT_TRUE(on->ActiveSelf());

    // Switching a child off while its parent is off changes nothing effective: no hooks.
    on->SetActive(false);
    parent->SetActive(true);
    EXPECT_EQ(Take(), (Lines{"parent.OnEnable"}));
    // The parent has been on twice by now, yet Off wakes only here, when its own switch and its
    // parent's are both on for the first time.
    off->SetActive(true);
    EXPECT_EQ(Take(), (Lines{"off.Awake", "off.OnEnable"}));
}

TEST_F(LifecycleTest, FixedStepsFollowGameTime) {
    struct Case {
        const char* name;
        float scale;
        double frame;
        int frames;
        int expectMin, expectMax;
    };
    // Steps are 0.02 s of game time. 180 frames of 1/60 s make 3 s, or 150 steps, but the rounded
    // sum may fall just short of the last one, so 149 passes too. Half speed turns 2 s into 1 s,
    // or 50 steps with the same slack. The paused case gathers 10 s times 1e-5, or 0.0001 s, far
    // less than one step.
    const Case cases[] = {
        {"1/60 s frames for 3 s", 1.0f, 1.0 / 60, 180, 149, 150},
        {"one long frame", 1.0f, 0.1, 1, 5, 5},
        {"0.02 s frames", 1.0f, 0.02, 50, 50, 50},
        {"half speed", 0.5f, 1.0 / 60, 120, 49, 50},
        {"paused at 1e-5", 1e-5f, 1.0 / 60, 600, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own world, so fixed time left unspent and the time scale do not leak
        // into the next case.
        engine::World w(testing_support::TestConfig());
        SceneObject* o = w.CreateObject("O");
        int fixed = 0;
        auto* p = o->AddBehaviour<LcProbe>();
        // FixedUpdate waits for Start. Without this frame the steps of the first counted frame
        // would pass the probe by, and the single 0.1 s frame would count none of its five.
        w.Frame(0);  // Start runs; no time passes
        w.SetTimeScale(c.scale);
        p->then = [&fixed](LcProbe&, const std::string& hook) { fixed += hook == "FixedUpdate"; };
        for (int i = 0; i < c.frames; ++i) w.Frame(c.frame);
        EXPECT_GE(fixed, c.expectMin);
        EXPECT_LE(fixed, c.expectMax);
    }
}

// Every phase of one frame, recorded in the order it ran, with the phase the world reported.
class PhaseRecorder : public engine::PointerHandler,
                      public engine::PhysicsSystem,
                      public engine::EngineObserver {
public:
    void OnPointer(const engine::PointerEvent&) override { Rec("input"); }
    void Step(float) override { Rec("physics step"); }
    // Recorded without a phase. OnFrameEndIsTheLastStepOfAFrame checks that the world already
    // reports idle at this point.
    void OnFrameEnd() override { Trace("frame end"); }
    static void Rec(const std::string& what) {
        Trace(what + " @" + engine::FramePhaseName(engine::World::Current().Phase()));
    }
};

TEST(FrameOrderTest, OneFrameRunsEveryPhaseInTheWrittenOrder) {
    std::vector<std::string> trace;
    g_trace = &trace;
    {
        auto cfg = testing_support::TestConfig();
        cfg.assetsDir = std::filesystem::path(__FILE__).parent_path() / "data";
        // Declared before the world so that it is destroyed after it: the world holds this object
        // as its pointer handler, physics system and observer.
        PhaseRecorder rec;
        engine::World world(cfg);
        world.SetPointerHandler(&rec);
        world.SetPhysics(&rec);
        world.AddObserver(&rec);
        world.AddFrameCallback([](float) { PhaseRecorder::Rec("frame callback"); });

        // Adds a second, indented line behind the one Rec has just written, so the expected list
        // shows for each hook both its place and the phase the world reported.
        auto phased = [](LcProbe& p, const std::string& hook) {
            Trace("  " + p.label + "." + hook + " @" + engine::FramePhaseName(p.world().Phase()));
        };
        SceneObject* o = world.CreateObject("O");
        auto* p = o->AddBehaviour<LcProbe>();
        // Awake and OnEnable were already recorded under the default label. Those lines are thrown
        // away by the clear before the measured frame.
        p->label = "live";
        SceneObject* doomed = world.CreateObject("Doomed");
        auto* d = doomed->AddBehaviour<LcProbe>();
        d->label = "doomed";
        // Both probes must have started before the measured frame, or they would miss its
        // FixedUpdate. The actions are attached afterwards, so this frame adds no phase lines.
        world.Frame(0.01);  // both start
        p->then = phased;
        d->then = phased;
        p->StartSequence(p->NextFrameThenEnd());
        // This call, the queued press and the Destroy below are requests that take effect inside
        // the next Frame: the load before input, the press in the input phase, and the destruction
        // after EndOfFrame. That is why the trace can be cleared after them and still hold all
        // their results.
        world.LoadScene("OrderScene", engine::LoadSceneMode::Additive);
        world.QueuePointer({engine::PointerEvent::Kind::Press, {1, 2}, 0});
        world.Destroy(doomed);
        trace.clear();

        // The 0.01 s left from the frame before and this 0.02 s make 0.03 s, which holds exactly
        // one step.
        world.Frame(0.02);  // one fixed step
        // The loaded scene's probe ("loaded") has no test action: it records without a phase.
        const Lines expected = {
            "loaded.Awake",
            "loaded.OnEnable",
            "input @input",
            "live.FixedUpdate",
            "  live.FixedUpdate @physics",
            "doomed.FixedUpdate",
            "  doomed.FixedUpdate @physics",
            "physics step @physics",
            "loaded.Start",
            "live.Update",
            "  live.Update @update",
            "doomed.Update",
            "  doomed.Update @update",
            "loaded.Update",
            "frame callback @update",
            "live.seq:NextFrame",
            "live.LateUpdate",
            "  live.LateUpdate @late update",
            "doomed.LateUpdate",
            "  doomed.LateUpdate @late update",
            "loaded.LateUpdate",
            "live.seq:EndOfFrame",
            "doomed.OnDisable",
            "  doomed.OnDisable @destruction",
            "doomed.OnDestroy",
            "  doomed.OnDestroy @destruction",
            "frame end",
        };
        // Two gaps in the list are part of the check. The loaded probe has no FixedUpdate, as its
        // Start comes after the physics phase, and the doomed one runs every walk up to LateUpdate
        // although its destruction was asked for before the frame.
        EXPECT_EQ(trace, expected);
        EXPECT_EQ(world.Phase(), FramePhase::Idle);
        world.RemoveObserver(&rec);
    }
    // Cleared after the inner block has destroyed the world, whose teardown may still record, and
    // before the local vector goes out of scope.
    g_trace = nullptr;
}

TEST_F(LifecycleTest, FrameCallbacksRunAfterTheUpdateWalkWithTheScaledFrameTime) {
    LcProbe* a = Probe(world.CreateObject("A"), "a");
    Probe(world.CreateObject("B"), "b");
    // Lets both probes start first. This 0.001 s and the scaled 0.005 s of the next frame stay
    // under one fixed step, so no FixedUpdate lines appear.
    world.Frame(0.001);
    world.SetTimeScale(0.5f);
    std::vector<float> steps;
    world.AddFrameCallback([&steps](float dt) {
        Trace("first callback");
        steps.push_back(dt);
    });
    bool added = false;
    a->then = [&](LcProbe&, const std::string& hook) {
        // The guard adds the callback once; a second Update would otherwise add another.
        if (hook != "Update" || added) return;
        added = true;
        // Callbacks run after the whole Update walk, so one added by the first behaviour is still
        // called in the same frame, behind those added earlier.
        world.AddFrameCallback([](float) { Trace("callback added by a.Update"); });
    };
    a->StartSequence(a->NextFrameThenEnd());
    Take();
    world.Frame(0.01);
    EXPECT_EQ(Take(),
              (Lines{"a.Update", "b.Update", "first callback", "callback added by a.Update",
                     "a.seq:NextFrame", "a.LateUpdate", "b.LateUpdate", "a.seq:EndOfFrame"}));
    ASSERT_EQ(steps.size(), 1u);
    // 0.01 s of real time at half speed gives the callback 0.005 s.
    EXPECT_FLOAT_EQ(steps[0], 0.005f);
}

TEST_F(LifecycleTest, OnFrameEndIsTheLastStepOfAFrame) {
    SceneObject* doomed = world.CreateObject("Doomed");
    LcProbe* p = Probe(doomed, "d");
    world.Frame(0.001);
    Take();
    // A Ref turns empty when its object is destroyed, so the observer can tell without touching
    // the raw pointer, which would be dangling by then.
    Ref<SceneObject> ref(doomed);
    FrameEndProbe end;
    end.then = [&] {
        Trace(std::string("frame end @") + engine::FramePhaseName(world.Phase()) +
              (ref ? ", doomed still there" : ", doomed gone"));
    };
    world.AddObserver(&end);
    p->then = [&](LcProbe&, const std::string& hook) {
        // Even a request made as late as LateUpdate is carried out in the same frame, before
        // observers are told that the frame ended.
        if (hook == "LateUpdate") world.Destroy(doomed);
    };
    world.Frame(0.001);
    // The observer is a local and dies before the fixture's world, so it has to be taken off
    // first.
    world.RemoveObserver(&end);
    EXPECT_EQ(Take(), (Lines{"d.Update", "d.LateUpdate", "d.OnDisable", "d.OnDestroy",
                             "frame end @idle, doomed gone"}));
}

TEST_F(LifecycleTest, ContactsReachABehaviourBeforeItsStartWhenPhysicsRunsFirst) {
    SceneObject* shot = world.CreateObject("Shot");
    auto* sphere = shot->AddBehaviour<engine::SphereCollider>();
    sphere->radius = 0.1f;
    sphere->isTrigger = true;
    // Starts the collider on the shot and spends exactly one fixed step, so each later frame of
    // the same length holds one step as well.
    world.Frame(world.time().FixedDeltaTime());
    // A target made between frames in the shot's way: the frame's fixed step comes before its
    // Start phase, and FixedUpdate waits for Start while the contact does not.
    SceneObject* target = world.CreateObject("Target");
    target->transform().SetPosition({0, 0, 5});
    target->AddBehaviour<engine::BoxCollider>()->size = {2, 2, 0.3f};
    target->AddBehaviour<LcContactProbe>();
    // The sphere of radius 0.1 touches the thin box around z 5 neither where it was nor at z 10.
    // The contact has to be found along the way between the two places within one step.
    shot->transform().SetPosition({0, 0, 10});
    world.Frame(world.time().FixedDeltaTime());
    EXPECT_EQ(Take(), (Lines{"Target.OnTriggerEnter:Shot @physics", "Target.Start"}));
    // With Start done, FixedUpdate now runs, and the trigger does not report entering a second
    // time.
    world.Frame(world.time().FixedDeltaTime());
    EXPECT_EQ(Take(), (Lines{"Target.FixedUpdate"}));
}

TEST_F(LifecycleTest, ChangesDuringAWalkAreDeferred) {
    SceneObject* a = world.CreateObject("A");
    SceneObject* b = world.CreateObject("B");
    LcProbe* pa = Probe(a, "a");
    Probe(b, "b");
    Frames(1);
    Take();

    // During A's Update: create C with a probe, destroy B, nothing else.
    SceneObject* c = nullptr;
    Ref<SceneObject> refB(b);
    pa->then = [&](LcProbe&, const std::string& hook) {
        // The pointer doubles as the once-only guard: it is null until the first Update has made
        // C.
        if (hook != "Update" || c) return;
        c = world.CreateObject("C");
        // Awake and OnEnable run inside this call, in the middle of the Update walk, but Start has
        // to wait, so C takes no part in this frame's Update or LateUpdate.
        Probe(c, "c");
        world.Destroy(b);
        // Still valid and reachable until the destruction phase.
        EXPECT_TRUE(refB);
        EXPECT_TRUE(b->PendingDestroy());
    };
    Frames(1);
    EXPECT_EQ(Take(),
              (Lines{"a.FixedUpdate", "b.FixedUpdate", "a.Update", "c.Awake", "c.OnEnable",
                     "b.Update", "a.LateUpdate", "b.LateUpdate", "b.OnDisable", "b.OnDestroy"}));
    EXPECT_FALSE(refB);
    // The fixed step of this frame comes before C's Start, which is why only A has a FixedUpdate
    // line.
    Frames(1);
    // C created in an Update starts in the next frame.
    EXPECT_EQ(Take(), (Lines{"a.FixedUpdate", "c.Start", "a.Update", "c.Update", "a.LateUpdate",
                             "c.LateUpdate"}));
}

TEST_F(LifecycleTest, AnObjectFirstActivatedDuringUpdateStartsInTheNextFrame) {
    SceneObject* a = world.CreateObject("A");
    SceneObject* d = world.CreateObject("D");
    d->SetActive(false);
    LcProbe* pa = Probe(a, "a");
    Probe(d, "d");
    // D is inactive here and so does not start. Three frames of 0.001 s stay below one fixed step,
    // which keeps FixedUpdate out of the lists.
    world.Frame(0.001);
    Take();
    pa->then = [&](LcProbe&, const std::string& hook) {
        if (hook == "Update") d->SetActive(true);
    };
    world.Frame(0.001);
    EXPECT_EQ(Take(), (Lines{"a.Update", "d.Awake", "d.OnEnable", "a.LateUpdate"}));
    pa->then = nullptr;
    world.Frame(0.001);
    EXPECT_EQ(Take(), (Lines{"d.Start", "a.Update", "d.Update", "a.LateUpdate", "d.LateUpdate"}));
}

TEST_F(LifecycleTest, BehavioursCreatedByAStartStartInTheSameFrameWithinBounds) {
    SceneObject* a = world.CreateObject("A");
    LcProbe* pa = Probe(a, "a");
    Take();
    // A's Start creates B; B starts in the same Start phase.
    pa->then = [&](LcProbe&, const std::string& hook) {
        if (hook == "Start") Probe(world.CreateObject("B"), "b");
    };
    world.Frame(0.001);
    EXPECT_EQ(Take(), (Lines{"a.Start", "b.Awake", "b.OnEnable", "b.Start", "a.Update", "b.Update",
                             "a.LateUpdate", "b.LateUpdate"}));
    // A Start that always creates another one does not hold the frame forever.
    int created = 0;
    // Each Start makes another probe that carries the same action, a chain with no natural end.
    // The lambda captures the variable by reference so that it can pass itself on.
    std::function<void(LcProbe&, const std::string&)> spawn = [&](LcProbe&,
                                                                  const std::string& hook) {
        if (hook != "Start") return;
        ++created;
        LcProbe* next = Probe(world.CreateObject("S"), "s");
        next->then = spawn;
    };
    LcProbe* first = Probe(world.CreateObject("S"), "s");
    first->then = spawn;
    world.Frame(0.001);
    const int inOneFrame = created;
    // The bound itself is left open. The test asks that more than one generation starts in a
    // frame, that the frame gives up well before 100, and that the next frame carries the chain
    // on.
    EXPECT_GT(inOneFrame, 1);
    EXPECT_LT(inOneFrame, 100);
    world.Frame(0.001);
    EXPECT_GT(created, inOneFrame);
}

TEST_F(LifecycleTest, DeactivatingAnotherObjectDuringAWalkStopsItsHooksAtOnce) {
    SceneObject* a = world.CreateObject("A");
    SceneObject* b = world.CreateObject("B");
    LcProbe* pa = Probe(a, "a");
    Probe(b, "b");
    Frames(1);
    Take();
    pa->then = [&](LcProbe&, const std::string& hook) {
        // B comes after A in the walk, so switching it off here costs it this frame's Update.
        // Switched on again by A's LateUpdate, it is still ahead in that walk and runs its
        // LateUpdate, without a second Start.
        if (hook == "Update") b->SetActive(false);
        if (hook == "LateUpdate") b->SetActive(true);
    };
    world.Frame(0.001);
    EXPECT_EQ(Take(),
              (Lines{"a.Update", "b.OnDisable", "a.LateUpdate", "b.OnEnable", "b.LateUpdate"}));
}

// Switching on ahead of the walk puts a behaviour back where it was created, and it runs in that
// walk once; switching on behind the walk waits for the next walk, which keeps creation order.
TEST_F(LifecycleTest, SwitchingOnDuringAWalkKeepsCreationOrder) {
    SceneObject* objects[4];
    LcProbe* probes[4];
    const char* labels[] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; ++i) {
        objects[i] = world.CreateObject(labels[i]);
        probes[i] = Probe(objects[i], labels[i]);
    }
    Frames(1);
    // C goes into the frame switched off, so the walk begins with A, B and D, and C has to be put
    // back between B and D.
    objects[2]->SetActive(false);
    Take();
    probes[0]->then = [&](LcProbe&, const std::string& hook) {
        if (hook != "Update") return;
        // C and D are both ahead of the walk at this point. C must run once in its old place, and
        // switching D off and on must neither lose it nor list it twice.
        objects[2]->SetActive(true);
        objects[3]->SetActive(false);
        objects[3]->SetActive(true);
    };
    probes[2]->then = [&](LcProbe&, const std::string& hook) {
        if (hook != "Update") return;
        // A is behind the walk now. It must not get a second Update, but it leads the following
        // LateUpdate walk as before.
        objects[0]->SetActive(false);
        objects[0]->SetActive(true);
        // Takes D out again just before its turn, so after its OnDisable it has no Update or
        // LateUpdate in this frame.
        probes[3]->SetEnabled(false);
    };
    world.Frame(0.001);
    EXPECT_EQ(Take(), (Lines{"a.Update", "c.OnEnable", "d.OnDisable", "d.OnEnable", "b.Update",
                             "c.Update", "a.OnDisable", "a.OnEnable", "d.OnDisable", "a.LateUpdate",
                             "b.LateUpdate", "c.LateUpdate"}));
    probes[0]->then = nullptr;
    probes[2]->then = nullptr;
    // OnEnable runs at once, between the frames, and the next walks have D back in last place.
    probes[3]->SetEnabled(true);
    world.Frame(0.001);
    EXPECT_EQ(Take(), (Lines{"d.OnEnable", "a.Update", "b.Update", "c.Update", "d.Update",
                             "a.LateUpdate", "b.LateUpdate", "c.LateUpdate", "d.LateUpdate"}));
}

TEST_F(LifecycleTest, DestroyingFromHooksRunsOnDisableAndOnDestroyOnce) {
    SceneObject* parent = world.CreateObject("Parent");
    SceneObject* child = world.CreateObject("Child", parent);
    LcProbe* pp = Probe(parent, "parent");
    LcProbe* pc = Probe(child, "child");
    Frames(1);
    Take();
    Ref<LcProbe> refChild(pc);
    // The parent asks twice (and the child once) in one frame; its OnDestroy asks again.
    pp->then = [&](LcProbe& self, const std::string& hook) {
        if (hook == "Update" || hook == "LateUpdate" || hook == "OnDestroy")
            world.Destroy(&self.object());
    };
    pc->then = [&](LcProbe& self, const std::string& hook) {
        if (hook == "Update") world.Destroy(&self.object());
        // Asks for the behaviour itself while its own OnDestroy is running; the request must
        // neither repeat the hook nor free the probe twice.
        if (hook == "OnDestroy") world.Destroy(&self);
    };
    world.Frame(0.001);
    // The whole subtree is disabled first, parent before child, and only then does OnDestroy run
    // in the same order. It is not one object at a time.
    EXPECT_EQ(Take(), (Lines{"parent.Update", "child.Update", "parent.LateUpdate",
                             "child.LateUpdate", "parent.OnDisable", "child.OnDisable",
                             "parent.OnDestroy", "child.OnDestroy"}));
    EXPECT_FALSE(refChild);
    // The `true` includes inactive behaviours, so an empty result means none is left, not just
    // none that is switched on.
    EXPECT_TRUE(world.FindAll<LcProbe>(true).empty());
}

TEST_F(LifecycleTest, DestroyingOneBehaviourLeavesItsObject) {
    SceneObject* o = world.CreateObject("O");
    LcProbe* a = Probe(o, "a");
    Probe(o, "b");
    Frames(1);
    Take();
    world.Destroy(a);
    // A second request for the same behaviour in the same frame must not run its hooks again.
    world.Destroy(a);
    world.Frame(0.001);
    EXPECT_EQ(Take(), (Lines{"a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate", "a.OnDisable",
                             "a.OnDestroy"}));
    EXPECT_EQ(o->Behaviours().size(), 1u);
    world.Frame(0.001);
    EXPECT_EQ(Take(), (Lines{"b.Update", "b.LateUpdate"}));
}

TEST_F(LifecycleTest, DestroyWithADelayCountsGameTime) {
    SceneObject* o = world.CreateObject("O");
    Probe(o, "p");
    Ref<SceneObject> ref(o);
    world.SetTimeScale(0.5f);
    world.Destroy(o, 1.0);  // 1 s of game time: 2 s of real time at half speed
    // While the delay runs, the object does not count as pending; it is an ordinary live object
    // until then.
    EXPECT_FALSE(o->PendingDestroy());
    // 1.9 s of real time at half speed is 0.95 s of game time, so the object must still be there.
    Run(1.9);
    EXPECT_TRUE(ref);
    // 120 half-speed frames sum to a hair under 1 s; the delay still counts as over.
    Run(0.1);
    EXPECT_FALSE(ref) << "game time " << world.time().Now();
    EXPECT_EQ(trace.back(), "p.OnDestroy");
}

TEST_F(LifecycleTest, AnInactiveObjectThatNeverWokeIsFreedWithoutHooks) {
    SceneObject* o = world.CreateObject("O");
    o->SetActive(false);
    Probe(o, "p");
    Ref<SceneObject> ref(o);
    world.Destroy(o);
    // OnDisable and OnDestroy answer an earlier OnEnable and Awake. This probe had neither, so it
    // leaves without a line.
    Frames(1);
    EXPECT_FALSE(ref);
    EXPECT_TRUE(Take().empty());
}

TEST_F(LifecycleTest, OnDestroyMayAddBehavioursToTheObjectBeingDestroyed) {
    SceneObject* o = world.CreateObject("O");
    LcProbe* first = Probe(o, "first");
    Probe(o, "second");
    Frames(1);
    Take();
    // Enough additions to move the behaviour list while the destruction walks it.
    first->then = [](LcProbe& self, const std::string& hook) {
        if (hook != "OnDestroy") return;
        // A label of its own makes any hook of the late probes stand out in the trace below.
        LcProbe::nextLabel = "late";
        for (int i = 0; i < 16; ++i) self.object().AddBehaviour<LcProbe>();
        LcProbe::nextLabel = "p";
    };
    Ref<SceneObject> ref(o);
    world.Destroy(o);
    world.Frame(0.001);
    // The late ones never woke: they are freed with the object, without hooks.
    EXPECT_EQ(Take(), (Lines{"first.Update", "second.Update", "first.LateUpdate",
                             "second.LateUpdate", "first.OnDisable", "second.OnDisable",
                             "first.OnDestroy", "second.OnDestroy"}));
    EXPECT_FALSE(ref);
    EXPECT_TRUE(world.FindAll<LcProbe>(true).empty());
    EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(LifecycleTest, TheLifetimeEndsBeforeTheMemoryIsFreed) {
    SceneObject* o = world.CreateObject("O");
    SceneObject* child = world.CreateObject("Child", o);
    LcProbe* p = Probe(o, "p");
    LcProbe* lone = Probe(world.CreateObject("Lone"), "lone");
    Frames(1);
    EXPECT_TRUE(o->Alive());
    EXPECT_TRUE(p->Alive());
    // What destructors see while their subtree is freed.
    std::vector<bool> seen;
    Ref<SceneObject> childRef(child);
    // Runs in the probe's destructor, when the object, its behaviours and its children must
    // already read as dead even though their memory is still being freed.
    p->onFree = [&](LcProbe& self) {
        seen = {self.Alive(), self.object().Alive(), static_cast<bool>(childRef)};
        // Asking again for an object that is being freed is ignored.
        world.Destroy(&self.object());
    };
    world.Destroy(o);
    EXPECT_TRUE(o->Alive());  // until the safe point
    Frames(1);
    // The vector starts empty, so three values also prove that the destructor ran.
    EXPECT_EQ(seen, (std::vector<bool>{false, false, false}));

    // Starts as true, the wrong answer, so the check fails as well if the destructor never runs.
    bool loneSeen = true;
    lone->onFree = [&](LcProbe& self) { loneSeen = self.Alive(); };
    world.Destroy(lone);
    Frames(2);
    EXPECT_FALSE(loneSeen);
    EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(LifecycleTest, WalksFollowEveryWayOfSwitchingBehavioursOnAndOff) {
    // Random switches between frames; every frame, exactly the started behaviours that are
    // active and enabled must run Update.
    std::vector<SceneObject*> objects;
    // Held as Refs because probes are destroyed at random below; a destroyed one reads as null and
    // its slot can be filled again.
    std::vector<Ref<LcProbe>> probes;
    for (int i = 0; i < 12; ++i) {
        // The first three objects are roots and the others hang below them by index, so object 4
        // goes under object 1. Switching a root then reaches several probes.
        SceneObject* parent = i >= 3 ? objects[static_cast<std::size_t>(i % 3)] : nullptr;
        objects.push_back(world.CreateObject("O" + std::to_string(i), parent));
        probes.emplace_back(Probe(objects.back(), "p" + std::to_string(i)));
    }
    // The fixed seed repeats the same switches on every run, so a failing frame number can be
    // reproduced.
    engine::Random r(5);
    std::vector<std::string> updated;
    for (int frame = 0; frame < 200; ++frame) {
        for (int k = 0; k < 3; ++k) {
            const std::size_t i = static_cast<std::size_t>(r.Range(0, 12));
            LcProbe* p = probes[i].get();
            // The upper end is exclusive, so this gives 0 to 5, and 5 falls to the default and
            // changes nothing.
            switch (r.Range(0, 6)) {
                case 0:
                    objects[i]->SetActive(!objects[i]->ActiveSelf());
                    break;
                case 1:
                    if (p) p->SetEnabled(!p->Enabled());
                    break;
                case 2:
                    // Half the time the object becomes a root. Otherwise the picked parent may be
                    // the object itself or one below it. Whatever SetParent makes of that, the
                    // expected lines are taken from ActiveAndEnabled afterwards.
                    objects[i]->SetParent(r.Range(0, 2)
                                              ? objects[static_cast<std::size_t>(r.Range(0, 12))]
                                              : nullptr);
                    break;
                case 3:
                    // The extra draw lets about one request in eight through, so that most probes
                    // live long enough to be switched many times.
                    if (p && r.Range(0, 8) == 0) world.Destroy(p);
                    break;
                case 4:
                    if (!p) probes[i] = Probe(objects[i], "p" + std::to_string(i));
                    break;
                default:
                    break;
            }
        }
        std::vector<std::string> expected;
        // A behaviour switched on between frames starts, and so updates, in that frame; one
        // whose destruction was asked for runs to the end of the frame.
        for (const auto& ref : probes)
            if (LcProbe* p = ref.get(); p && p->ActiveAndEnabled())
                expected.push_back(p->label + ".Update");
        world.Frame(0.001);
        // The dot in the suffix below matters: "p3.LateUpdate" ends in "Update" but not in
        // ".Update", so the other walks are filtered out.
        std::vector<std::string> got;
        for (const std::string& line : Take())
            if (line.ends_with(".Update")) got.push_back(line);
        // Both lists are sorted because this test checks which behaviours ran, not their order.
        // `expected` is in slot order, which need not match the walk once a slot has been
        // refilled.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, expected) << "frame " << frame;
    }
}

TEST_F(LifecycleTest, ActivationReachesEveryChildWhenAHookMovesChildren) {
    SceneObject* parent = world.CreateObject("Parent");
    parent->SetActive(false);
    SceneObject* elsewhere = world.CreateObject("Elsewhere");
    std::vector<SceneObject*> kids;
    for (const char* name : {"A", "B", "C", "D"}) {
        kids.push_back(world.CreateObject(name, parent));
        Probe(kids.back(), name);
    }
    // C's OnEnable takes A (already reached) out, which shifts D down, and adds E: D and E must
    // still be reached, and every child once.
    kids[2]->Get<LcProbe>()->then = [&](LcProbe&, const std::string& hook) {
        if (hook != "OnEnable") return;
        // Elsewhere is active, so A stays effectively on through the move and must not get a
        // second OnEnable.
        kids[0]->SetParent(elsewhere);
        Probe(world.CreateObject("E", parent), "E");
    };
    parent->SetActive(true);
    const Lines got = Take();
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(std::count(got.begin(), got.end(), std::string(name) + ".OnEnable"), 1);
    }
    for (SceneObject* k : kids) EXPECT_TRUE(k->ActiveInHierarchy()) << k->Name();
}

TEST_F(LifecycleTest, MissingReferenceInAHookIsOneErrorLineAndTheFrameGoesOn) {
    SceneObject* a = world.CreateObject("A");
    SceneObject* b = world.CreateObject("B");
    LcProbe* pa = Probe(a, "a");
    Probe(b, "b");
    Frames(1);
    Take();
    // Never assigned, so using it through the arrow throws MissingReference, just as a Ref to a
    // destroyed object does.
    Ref<SceneObject> empty;
    pa->then = [&](LcProbe&, const std::string& hook) {
        if (hook == "Update") empty->SetActive(false);
    };
    // The world catches the exception around the one hook call. Only the rest of A's Update is
    // lost; B's Update and A's own LateUpdate still run.
    world.Frame(0.001);
    EXPECT_EQ(Take(), (Lines{"a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate"}));
    ASSERT_EQ(ErrorCount(), 1);
    // The line names the class, the hook and the object, which is what a reader needs to find the
    // faulty call.
    EXPECT_TRUE(capture.HasLogContaining("LcProbe.Update on \"A\"", LogLevel::Error));
    EXPECT_TRUE(capture.HasLogContaining("reference", LogLevel::Error));
    // It stops only that one call: the next frame tries again.
    world.Frame(0.001);
    EXPECT_EQ(ErrorCount(), 2);
}

TEST_F(LifecycleTest, APublishedInstanceReadsEmptyOnceItsObjectIsDestroyed) {
    SceneObject* o = world.CreateObject("Manager");
    LcProbe* p = Probe(o, "m");
    // Publishes only when the slot is empty. A later manager can take over with this same line
    // because the Ref empties when the first one is destroyed.
    if (!LcProbe::Instance) LcProbe::Instance = p;
    EXPECT_EQ(LcProbe::Instance.get(), p);
    EXPECT_EQ(LcProbe::Instance->label, "m");
    world.Destroy(o);
    EXPECT_TRUE(LcProbe::Instance);  // until the safe point
    Frames(1);
    EXPECT_FALSE(LcProbe::Instance);
    EXPECT_EQ(LcProbe::Instance.get(), nullptr);
    // The arrow throws on an empty Ref where get() returns null, so code that may meet an empty
    // one has to test it first.
    EXPECT_THROW((void)LcProbe::Instance->label, engine::MissingReference);
    // Publishing again works, as a later scene's manager would.
    SceneObject* o2 = world.CreateObject("Manager2");
    LcProbe* p2 = Probe(o2, "m2");
    if (!LcProbe::Instance) LcProbe::Instance = p2;
    EXPECT_EQ(LcProbe::Instance.get(), p2);
}

// A service that leaves before its world takes its frame callback with it, and one callback may
// take off another (or itself) while they run: that one is not called again, even later in the
// frame, and the rest keep their order.
TEST_F(LifecycleTest, FrameCallbacksComeOffByTheirIdsEvenWhileTheyRun) {
    std::string calls;
    // Declared ahead and captured by reference, since the id of `b` is known only once
    // AddFrameCallback has returned, and its callback needs that id to remove itself.
    engine::World::FrameCallbackId a = 0, b = 0, c = 0, d = 0;
    a = world.AddFrameCallback([&](float) { calls += 'a'; });
    b = world.AddFrameCallback([&](float) {
        calls += 'b';
        world.RemoveFrameCallback(b);
        world.RemoveFrameCallback(c);
    });
    c = world.AddFrameCallback([&](float) { calls += 'c'; });
    d = world.AddFrameCallback([&](float) { calls += 'd'; });
    world.Frame(kStep);
    // The second callback removes itself and the third, which was still due in this frame. The
    // third is skipped, and the fourth runs in its usual place.
    EXPECT_EQ(calls, "abd");
    world.Frame(kStep);
    EXPECT_EQ(calls, "abdad");
    world.RemoveFrameCallback(a);
    world.RemoveFrameCallback(a);  // gone already: nothing
    world.RemoveFrameCallback(c);
    // With the first callback gone as well, this frame adds a single "d" to "abdad".
    world.Frame(kStep);
    EXPECT_EQ(calls, "abdadd");
    EXPECT_NE(d, 0u);
}

TEST_F(LifecycleTest, ObjectsAreFoundByPathTagAndType) {
    SceneObject* root = world.CreateObject("Root");
    SceneObject* arm = world.CreateObject("Arm", root);
    SceneObject* hand = world.CreateObject("Hand", arm);
    hand->SetTag("Grip");
    Probe(hand, "h");
    EXPECT_EQ(world.FindByPath("Root/Arm/Hand"), hand);
    // The path may start with a prefix and a colon; objects created directly in this world are
    // found under "Untitled".
    EXPECT_EQ(world.FindByPath("Untitled:Root/Arm"), arm);
    EXPECT_EQ(world.FindByPath("Root/Leg"), nullptr);
    // A search from an object is relative to it and leaves out its own name, unlike the full path
    // that Path() gives.
    EXPECT_EQ(root->Find("Arm/Hand"), hand);
    EXPECT_EQ(hand->Path(), "Root/Arm/Hand");
    EXPECT_EQ(world.FindWithTag("Grip"), std::vector<SceneObject*>{hand});
    EXPECT_NE(root->GetInChildren<LcProbe>(), nullptr);
    EXPECT_NE(hand->GetInParent<LcProbe>(), nullptr);
    // Root has one child, so index 3 is out of range and throws instead of returning null.
    EXPECT_THROW(root->Child(3), engine::MissingReference);
    // Switching off the parent hides the hand from searches by tag and type although its own
    // switch stays on. Passing `true` to Find brings inactive ones back.
    arm->SetActive(false);
    EXPECT_TRUE(world.FindWithTag("Grip").empty());
    EXPECT_EQ(world.Find<LcProbe>(), nullptr);
    EXPECT_NE(world.Find<LcProbe>(true), nullptr);
}

TEST(TimeTest, BadScalesAndFrameLengthsNeverRunTimeBackwards) {
    engine::World w(testing_support::TestConfig());
    w.Frame(0.5);
    for (float bad : {-1.0f, std::nanf(""), INFINITY}) {
        // Going back to 1 each time shows that every bad value itself sets the scale to 0, and not
        // the one before it.
        w.SetTimeScale(1);
        w.SetTimeScale(bad);
        EXPECT_EQ(w.time().TimeScale(), 0.0f) << bad;
    }
    w.SetTimeScale(1);
    const double game = w.time().Now(), real = w.time().RealNow();
    for (double bad : {-1.0, std::nan(""), -static_cast<double>(INFINITY)}) w.Frame(bad);
    EXPECT_EQ(w.time().Now(), game);
    EXPECT_EQ(w.time().RealNow(), real);
    // The bad frames pass no time but still count: the first frame and these three make 4.
    EXPECT_EQ(w.time().FrameCount(), 4u);
    // A frame longer than any float holds is held at the largest one, not cast past it.
    w.Frame(1e300);
    EXPECT_EQ(w.time().DeltaTime(), std::numeric_limits<float>::max());
    EXPECT_EQ(w.time().UnscaledDeltaTime(), std::numeric_limits<float>::max());
}

TEST(RandomTest, TheSameSeedRepeatsTheSameSequence) {
    engine::Random a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        int x = a.Range(0, 1000);
        EXPECT_EQ(x, b.Range(0, 1000));
        differs = differs || x != c.Range(0, 1000);
        EXPECT_EQ(a.Value(), b.Value());
    }
    // One differing draw out of 100 is enough to show that another seed gives another sequence.
    EXPECT_TRUE(differs);
    a.Seed(7);
    b.Seed(7);
    EXPECT_EQ(a.Range(-5, 5), b.Range(-5, 5));
}

TEST(RandomTest, IntegerRangesStayInBoundsAndCoverThem) {
    struct Case {
        int lo, hi;
    };
    engine::Random r(3);
    // The span from INT_MIN to INT_MAX does not fit in an int, so this case checks that the range
    // is computed without overflow. The one-value ranges can give nothing but their lower end.
    for (Case c : {Case{0, 1}, Case{0, 2}, Case{-3, 4}, Case{10, 13}, Case{INT_MIN, INT_MAX},
                   Case{-7, -6}}) {
        SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi));
        int seenLo = INT_MAX, seenHi = INT_MIN;
        for (int i = 0; i < 2000; ++i) {
            int x = r.Range(c.lo, c.hi);
            ASSERT_GE(x, c.lo);
            ASSERT_LT(x, c.hi);
            seenLo = std::min(seenLo, x);
            seenHi = std::max(seenHi, x);
        }
        // Widened before subtracting, as the full int range would overflow. Coverage is asked only
        // of ranges up to 10 wide, where 2000 draws are ample to meet both ends; the range from -3
        // to 4, for example, must show -3 and 3.
        if (static_cast<long long>(c.hi) - c.lo <= 10) {
            EXPECT_EQ(seenLo, c.lo);
            EXPECT_EQ(seenHi, c.hi - 1);
        }
    }
    // An empty range gives its lower end.
    EXPECT_EQ(r.Range(5, 5), 5);
    // A reversed range counts as empty too and gives its first argument.
    EXPECT_EQ(r.Range(5, 2), 5);
    for (int i = 0; i < 1000; ++i) {
        float f = r.Range(-1.5f, 2.5f);
        ASSERT_GE(f, -1.5f);
        // The float overload may return its upper end, unlike the integer one above, whose upper
        // end is excluded.
        ASSERT_LE(f, 2.5f);
    }
}

}  // namespace
