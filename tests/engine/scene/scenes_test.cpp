// Scenes from files: the build list, loads by name and index, Single and Additive, unloads,
// objects that survive loads and loads that fail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/registry.h"
#include "engine/scene/world.h"
#include "support/world_fixture.h"

namespace {

using engine::AsyncOperation;
using engine::LoadSceneMode;
using engine::LogLevel;
using engine::Ref;
using engine::SceneObject;
using engine::Task;

// Runs scene loads and unloads from a data folder through whole frames, and checks what is alive,
// which scenes are listed and what was logged after each. ScProbe reports its Awake and OnDestroy,
// and ScLoader the start and end of a load it waits for, into the one list behind g_events, so
// tests can compare the exact order in which engine and caller acted. The pointer is set while a
// ScenesTest fixture exists and is null otherwise. Queued operations finish inside a frame, so
// tests check once before Frames and once after.
std::vector<std::string>* g_events = nullptr;
// Drops the text when no list is set. This happens at teardown: ~ScenesTest clears the pointer,
// and the world member is destroyed after that and may still run OnDestroy hooks.
void Event(const std::string& e) {
    if (g_events) g_events->push_back(e);
}

class ScProbe : public engine::Behaviour {
    IC_BEHAVIOUR(ScProbe)
public:
    std::string label;
    bool persist = false;
    // A persistent probe moves its object out of the scene while that scene is still loading, so
    // it is already a survivor when the next Single load comes.
    void Awake() override {
        Event(label + ".Awake");
        if (persist) world().DontDestroyOnLoad(&object());
    }
    void OnDestroy() override { Event(label + ".OnDestroy"); }
};

IC_REGISTER(ScProbe, t) {
    t.Field("label", &ScProbe::label).Field("persist", &ScProbe::persist);
}

// Loads scenes from a sequence and polls the operation, as the game's scene flow does.
class ScLoader : public engine::Behaviour {
    IC_BEHAVIOUR(ScLoader)
public:
    std::function<void(ScLoader&)> onUpdate;
    void Update() override {
        // A copy: the action may replace itself.
        if (auto f = onUpdate) f(*this);
    }
    // The name is taken by value because a coroutine copies its parameters into its frame; a
    // reference to the caller's temporary would dangle after the first wait.
    Task LoadAndWait(std::string name, LoadSceneMode mode) {
        auto op = world().LoadScene(name, mode);
        Event("asked " + name);
        // The local keeps the operation alive; the predicate holds a plain pointer.
        co_await engine::WaitUntil([p = op.get()] { return p->isDone; });
        // The frame number in the text lets a test pin down when the load finished, not just that
        // it did.
        Event("done " + name + (op->failed ? " (failed)" : "") + " in frame " +
              std::to_string(world().time().FrameCount()));
    }
};

// No fields: onUpdate is set from code and cannot come from scene data.
IC_REGISTER(ScLoader, t) {
    (void)t;
}

class ScenesTest : public ::testing::Test {
protected:
    ScenesTest() : world(Config()) {
        g_events = &events;
        world.AddObserver(&capture);
    }
    // Runs before the members are destroyed, so hooks fired by the world's teardown are no longer
    // recorded.
    ~ScenesTest() override {
        world.RemoveObserver(&capture);
        g_events = nullptr;
    }
    static engine::WorldConfig Config() {
        auto c = testing_support::TestConfig();
        c.assetsDir = std::filesystem::path(__FILE__).parent_path() / "data";
        return c;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Frame(1.0 / 60);
    }
    // A loader on an object that survives scene loads.
    ScLoader* Loader() {
        // The loader must outlive a Single load. In an ordinary scene it would be destroyed with
        // it, and its sequence could not report "done".
        SceneObject* o = world.CreateObject("Loader");
        world.DontDestroyOnLoad(o);
        return o->AddBehaviour<ScLoader>();
    }
    // Survivors do not show up here: the DontDestroyOnLoad scene is not among the loaded scenes,
    // so a lone "ScLevel" is expected even while the loader lives.
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (auto* s : world.LoadedScenes()) out.push_back(s->Name());
        return out;
    }
    bool HasEvent(const std::string& e) const {
        return std::find(events.begin(), events.end(), e) != events.end();
    }

    std::vector<std::string> events;
    testing_support::Capture capture;
    // Declared last and so destroyed first, while the events and capture it may still reach exist.
    engine::World world;
};

using Lines = std::vector<std::string>;

// An index is the position in the list: ScMenu is 0, ScLevel 1, ScExtra 2. ScBroken and ScMissing
// are listed as well, so being in the list does not mean that a scene can load.
TEST_F(ScenesTest, TheBuildListGivesNamesAndIndices) {
    EXPECT_EQ(world.BuildList(),
              (Lines{"ScMenu", "ScLevel", "ScExtra", "ScBroken", "ScMissing", "OrderScene"}));
    EXPECT_EQ(world.BuildIndexOf("ScExtra"), 2);
    EXPECT_EQ(world.BuildIndexOf("Nowhere"), -1);
    ASSERT_NE(world.LoadSceneNow("ScLevel"), nullptr);
    EXPECT_EQ(world.ActiveScene()->BuildIndex(), 1);
}

TEST_F(ScenesTest, ASingleLoadByNameCompletesOnTheNextFrameAndKeepsSurvivors) {
    ASSERT_NE(world.LoadSceneNow("ScMenu"), nullptr);
    ScLoader* loader = Loader();
    Ref<SceneObject> menu(world.FindByPath("Menu"));
    Ref<SceneObject> keeper(world.FindByPath("Keeper"));
    // Forgets the Awake events of ScMenu, leaving only what the next load causes.
    events.clear();

    loader->StartSequence(loader->LoadAndWait("ScLevel", LoadSceneMode::Single));
    // Asking only queues the load; nothing is there until a frame runs.
    EXPECT_EQ(world.GetScene("ScLevel"), nullptr);
    Frames(1);
    // In a queued Single load the old scene is destroyed before the new one wakes. No OnDestroy
    // from Keeper appears, as it had left ScMenu by then.
    EXPECT_EQ(events,
              (Lines{"asked ScLevel", "menu.OnDestroy", "level.Awake", "done ScLevel in frame 1"}));
    EXPECT_EQ(Names(), Lines{"ScLevel"});
    EXPECT_EQ(world.ActiveScene()->Name(), "ScLevel");
    // A Ref turns false once its object is destroyed, so it can be tested where a raw pointer
    // would dangle.
    EXPECT_FALSE(menu);
    ASSERT_TRUE(keeper);
    EXPECT_EQ(keeper->GetScene()->Name(), "DontDestroyOnLoad");
    // The child moved along with its parent.
    EXPECT_NE(world.FindByPath("Keeper/Part"), nullptr);
    // A "Scene:path" form looks only in the named scene.
    EXPECT_NE(world.FindByPath("DontDestroyOnLoad:Loader"), nullptr);
    EXPECT_EQ(capture.scenesUnloaded, Lines{"ScMenu"});
    EXPECT_EQ(capture.scenesLoaded, (Lines{"ScMenu", "ScLevel"}));

    // A survivor lives on through a second Single load, and is destroyed only explicitly.
    loader->StartSequence(loader->LoadAndWait("ScMenu", LoadSceneMode::Single));
    Frames(1);
    EXPECT_TRUE(keeper);
    EXPECT_EQ(world.FindAll<ScProbe>().size(),
              5u);  // the old keeper and part, the new scene's three
    // Goes through the Ref because the reloaded ScMenu brings a second Keeper, which makes the
    // path ambiguous.
    world.Destroy(keeper.get());
    Frames(1);
    EXPECT_FALSE(keeper);
}

TEST_F(ScenesTest, AdditiveLoadsByIndexAndUnloads) {
    ASSERT_NE(world.LoadSceneNow("ScLevel"), nullptr);
    auto op = world.LoadScene(2, LoadSceneMode::Additive);
    EXPECT_FALSE(op->isDone);
    Frames(1);
    EXPECT_TRUE(op->isDone);
    EXPECT_FALSE(op->failed);
    EXPECT_EQ(Names(), (Lines{"ScLevel", "ScExtra"}));
    // An additive load leaves the active scene alone.
    EXPECT_EQ(world.ActiveScene()->Name(), "ScLevel");
    Ref<SceneObject> extra(world.FindByPath("ScExtra:Extra"));
    ASSERT_TRUE(extra);

    auto unload = world.UnloadScene("ScExtra");
    EXPECT_FALSE(unload->isDone);
    // Unloading is queued too: the object lives until the next frame.
    EXPECT_TRUE(extra);
    Frames(1);
    EXPECT_TRUE(unload->isDone);
    EXPECT_FALSE(unload->failed);
    EXPECT_FALSE(extra);
    EXPECT_TRUE(HasEvent("extra.OnDestroy"));
    EXPECT_EQ(Names(), Lines{"ScLevel"});

    // Unloading a scene that is not loaded still returns an operation, which ends as failed with a
    // warning after a frame.
    auto again = world.UnloadScene("ScExtra");
    Frames(1);
    EXPECT_TRUE(again->isDone);
    EXPECT_TRUE(again->failed);
    EXPECT_TRUE(capture.HasLogContaining("ScExtra", LogLevel::Warning));
    // Unloading the active scene leaves no active scene behind.
    world.UnloadScene("ScLevel");
    Frames(1);
    EXPECT_TRUE(world.LoadedScenes().empty());
    EXPECT_EQ(world.ActiveScene(), nullptr);
}

// Unlike a bad file, a scene outside the list is known to be wrong when asked for, so the
// operation is done and failed before any frame runs.
TEST_F(ScenesTest, ANameOrIndexOutsideTheBuildListFailsAtOnceWithAnErrorLine) {
    ASSERT_NE(world.LoadSceneNow("ScLevel"), nullptr);
    auto byName = world.LoadScene("Nowhere");
    EXPECT_TRUE(byName->isDone);
    EXPECT_TRUE(byName->failed);
    EXPECT_TRUE(capture.HasLog("cannot load scene \"Nowhere\": it is not in the build list (" +
                               (world.config().assetsDir / "scenes" / "build.json").string() +
                               ")"));
    // Six scenes are listed, so valid indices are 0 to 5; 6 is the first past the end and -1 the
    // first below.
    for (int index : {-1, 6, 1000}) {
        auto byIndex = world.LoadScene(index);
        EXPECT_TRUE(byIndex->isDone);
        EXPECT_TRUE(byIndex->failed);
    }
    EXPECT_TRUE(capture.HasLogContaining("build index 6", LogLevel::Error));
    Frames(2);
    EXPECT_EQ(Names(), Lines{"ScLevel"});
}

// A file must be read and checked before the old scenes are given up, so a failed Single load
// causes no menu.OnDestroy.
TEST_F(ScenesTest, ABadSceneFileFailsItsLoadAndLeavesTheLoadedScenes) {
    ASSERT_NE(world.LoadSceneNow("ScMenu"), nullptr);
    ScLoader* loader = Loader();
    events.clear();
    loader->StartSequence(loader->LoadAndWait("ScBroken", LoadSceneMode::Single));
    // Asked in the same frame as the first; the two finish in the order asked, and the first
    // failure does not stop the second.
    loader->StartSequence(loader->LoadAndWait("ScMissing", LoadSceneMode::Additive));
    Frames(1);
    EXPECT_EQ(events,
              (Lines{"asked ScBroken", "asked ScMissing", "done ScBroken (failed) in frame 1",
                     "done ScMissing (failed) in frame 1"}));
    EXPECT_EQ(Names(), Lines{"ScMenu"});
    EXPECT_NE(world.FindByPath("Menu"), nullptr);
    EXPECT_TRUE(capture.HasLogContaining(
        "ScBroken.json: object \"Broken\", field \"ScProbe.persist\"", LogLevel::Error));
    EXPECT_TRUE(capture.HasLogContaining("ScMissing.json", LogLevel::Error));
    EXPECT_TRUE(capture.HasLogContaining("cannot open the file", LogLevel::Error));
    // The immediate form reports failure with null and does not throw.
    EXPECT_EQ(world.LoadSceneNow("ScBroken"), nullptr);
    EXPECT_EQ(Names(), Lines{"ScMenu"});
}

// LoadSceneNow is called from an Update, while the world is still walking its behaviours, so the
// old scene can only be marked for destruction until that walk is over.
TEST_F(ScenesTest, LoadingNowFromInsideAHookDefersTheOldScenesDestruction) {
    ASSERT_NE(world.LoadSceneNow("ScMenu"), nullptr);
    SceneObject* o = world.CreateObject("Switcher");
    ScLoader* switcher = o->AddBehaviour<ScLoader>();
    Frames(1);
    events.clear();
    Ref<SceneObject> menu(world.FindByPath("Menu"));
    // Switcher is not made a survivor, so it belongs to the scene that its own Update replaces.
    Ref<ScLoader> self(switcher);
    switcher->onUpdate = [&](ScLoader& me) {
        // Lets the load happen only once. This destroys the stored function while it runs, which
        // works because Update called a copy.
        me.onUpdate = nullptr;
        ASSERT_NE(world.LoadSceneNow("ScLevel"), nullptr);
        Event("loaded now");
        // The walk still holds the old scene's objects: they go at the frame's safe point.
        EXPECT_TRUE(menu);
        EXPECT_TRUE(menu->PendingDestroy());
        EXPECT_TRUE(self);
    };
    Frames(1);
    // The reverse of a queued Single load: here the new scene wakes first and the old one is
    // destroyed afterwards.
    EXPECT_EQ(events, (Lines{"level.Awake", "loaded now", "menu.OnDestroy"}));
    EXPECT_FALSE(menu);
    EXPECT_FALSE(self);
    EXPECT_EQ(Names(), Lines{"ScLevel"});
    EXPECT_EQ(world.ActiveScene()->Name(), "ScLevel");
    EXPECT_EQ(capture.scenesUnloaded, Lines{"ScMenu"});
    Frames(1);
    EXPECT_TRUE(HasEvent("level.Awake"));
}

TEST(BuildListTest, ABadBuildListIsOneErrorLine) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("ironcover_build_list_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "scenes");
    { std::ofstream(dir / "scenes" / "build.json") << R"({"scenes": ["A", 3]})"; }
    testing_support::Capture capture;
    auto c = testing_support::TestConfig();
    c.assetsDir = dir;
    // Passed in the configuration because the error is logged while the world is being
    // constructed, before AddObserver could be called.
    c.observers = {&capture};
    {
        engine::World w(c);
        EXPECT_TRUE(capture.HasLogContaining("build.json", LogLevel::Error));
        // All or nothing: a half-read list would give wrong build indices.
        EXPECT_TRUE(w.BuildList().empty());
        // "A" is a valid entry by itself, but the 3 beside it rejects the whole list, so the load
        // fails at once.
        EXPECT_TRUE(w.LoadScene("A")->failed);
    }
    // Runs after the inner block has destroyed the world that used the folder.
    std::filesystem::remove_all(dir);
}

}  // namespace
