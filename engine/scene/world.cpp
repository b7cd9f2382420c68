/*
 * Creates and ends worlds, puts objects and scenes into them, and runs each frame as a fixed chain
 * of phases. Live worlds form a linked list, and a global marks the one game code sees; a frame or
 * a teardown moves that mark and puts it back. Objects are built detached, then attached, marked
 * live, registered with the walk lists and only then activated, and the later walks depend on that
 * order. Hooks, posted actions and callbacks run through guards, so one that throws does not stop
 * the frame. Destruction waits for its own phase, when the walks are over.
 */
#include "engine/scene/world.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/physics/physics.h"
#include "engine/platform/settings_store.h"
#include "engine/platform/settings_store_backend.h"
#include "engine/scene/log.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_loader.h"
#include "engine/scene/time.h"

namespace engine {

namespace {
// The world that game code sees now: the newest live one, or the one whose frame runs.
World* g_world = nullptr;
// The newest live world; live worlds link to each other in creation order.
World* g_newest = nullptr;
}  // namespace

#ifndef NDEBUG
void FailOffMainThread(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: %s off the main thread\n", file, line, what);
    std::abort();
}
#endif

World& World::Current() {
    if (!g_world) throw std::logic_error("no world is running");
    return *g_world;
}

World* World::CurrentOrNull() {
    return g_world;
}

// The seed is read from `config_`, not from the moved-from parameter; this works because `config_`
// is declared before `random_` and so is initialised first.
World::World(WorldConfig config) : config_(std::move(config)), random_(config_.seed) {
    older_ = g_newest;
    if (older_) older_->newer_ = this;
    g_newest = this;
    // The world becomes current and takes its observers before any service is built, so lines
    // logged while the store opens already reach them.
    g_world = this;
    observers_ = config_.observers;
    platform_ = std::make_unique<HeadlessPlatform>(config_.screenWidth, config_.screenHeight);
    auto storeLog = [](StoreLogLevel level, const std::string& text) {
        Log::Write(level == StoreLogLevel::Error     ? LogLevel::Error
                   : level == StoreLogLevel::Warning ? LogLevel::Warning
                                                     : LogLevel::Info,
                   text);
    };
    std::filesystem::path storeFile =
        config_.storeFile.empty() ? SettingsStore::DefaultPath() : config_.storeFile;
    // Without `persistentStore` the `storage` factory is not even called. Otherwise the factory
    // wins over `storeFile`, which is used only when no factory was given.
    store_ = !config_.persistentStore
                 ? std::make_unique<SettingsStore>(std::filesystem::path(), storeLog)
             : config_.storage ? std::make_unique<SettingsStore>(config_.storage(), storeLog)
                               : std::make_unique<SettingsStore>(storeFile, storeLog);
    store_->onWrite = [this](const std::string& key, int value) {
        Emit([&](EngineObserver& o) { o.OnStoreWrite(key, value); });
    };
    physicsWorld_ = std::make_unique<PhysicsWorld>(*this);
    // Frames step `physics_`, not `physicsWorld_`: `SetPhysics` can swap in another system or
    // none, while the built-in one stays owned here.
    physics_ = physicsWorld_.get();

    builds_.Read(config_.assetsDir / "scenes");
}

World::~World() {
    // Destructors that log during the teardown reach this world; afterwards the world that was
    // current stays so, unless it is this one. Worlds may end in any order.
    World* const resume = g_world == this ? nullptr : g_world;
    g_world = this;
    // Tear down without running game hooks: nothing of the game outlives its world.
    scheduler_.Clear();
    frameCallbacks_.Clear();
    posted_.Clear();
    services_.clear();
    scenes_.Clear();
    walks_.Clear();
    // Flushed after the scenes are gone, so values written by destructors during the teardown are
    // still in the store when it is flushed.
    if (store_) store_->Flush();
    store_.reset();
    // Unlinks this world from both neighbours. With A, B and C created in that order, ending B
    // links A and C directly; ending C makes B the newest.
    if (older_) older_->newer_ = newer_;
    if (newer_)
        newer_->older_ = older_;
    else
        g_newest = older_;
    // `resume` is looked up again because a destructor run above may have ended that world too.
    // This world is already unlinked here, so it cannot be chosen.
    g_world = resume && IsLive(resume) ? resume : g_newest;
}

// Compares addresses without reading through `w`, so it may be asked about a world that has
// already been freed.
bool World::IsLive(const World* w) {
    for (const World* x = g_newest; x; x = x->older_)
        if (x == w) return true;
    return false;
}

void World::AddObserver(EngineObserver* o) {
    observers_.push_back(o);
}

void World::RemoveObserver(EngineObserver* o) {
    // Takes off every entry for `o`, so an observer added twice is gone after one call.
    std::erase(observers_, o);
}

void World::Emit(const std::function<void(EngineObserver&)>& f) {
    // By index, with the size read anew each time: an observer may add another during the call,
    // which can move the vector's storage. The added one hears the same event.
    for (std::size_t i = 0; i < observers_.size(); ++i) f(*observers_[i]);
}

void World::SetTimeScale(float scale) {
    float before = time_.TimeScale();
    time_.SetTimeScale(scale);
    // Compares what `time_` holds before and after, not the argument, so observers hear of a real
    // change and get the value actually in force.
    if (time_.TimeScale() != before)
        Emit([&](EngineObserver& o) { o.OnTimeScale(time_.TimeScale()); });
}

bool World::InsideWalk() const {
    const bool walkingPhase = phase_ != FramePhase::Idle && phase_ != FramePhase::SceneLoads &&
                              phase_ != FramePhase::Persistence;
    // The phase alone is not enough: a scene loaded from outside a frame, or in the scene-load
    // phase, can itself run guarded hooks that ask for another load.
    return walkingPhase || guard_.Running() || scheduler_.Running();
}

void World::Register(Behaviour* b) {
    walks_.Join(*b);
    b->Joined(*this);
}

// ---- Objects ----

SceneObject* World::CreateObject(std::string name, SceneObject* parent) {
    IC_ASSERT_MAIN_THREAD(*this, "an object was created");
    auto o = std::make_unique<SceneObject>(*this, std::move(name));
    SceneObject* raw = o.get();
    if (parent) {
        parent->AttachChild(std::move(o), parent->ChildCount());
        raw->SetSceneRecursive(parent->GetScene());
        // A child takes over its parent's state: under a parent that is not yet live it stays not
        // live as well.
        raw->live_ = parent->live_;
    } else {
        Scene& scene = scenes_.ActiveOrNew();
        scene.AddRoot(std::move(o), scene.Roots().size());
        raw->live_ = true;
    }
    // Last, because activation depends on the parent, the scene and `live_` set above.
    raw->RefreshActivation();
    return raw;
}

void World::Destroy(SceneObject* o, double delaySeconds) {
    if (!o || !o->Alive()) return;
    // Only an immediate destroy marks the object now; a delayed one stays unmarked until later. A
    // negative delay counts as none: at time 10, a delay of -2 queues for 10 and one of 2.5 for
    // 12.5.
    if (delaySeconds <= 0) o->pendingDestroy_ = true;
    destruction_.Queue(o, time_.Now() + std::max(0.0, delaySeconds));
}

void World::Destroy(Behaviour* b) {
    if (!b || !b->Alive() || b->destroyed_) return;
    destruction_.Queue(b);
}

namespace {
// Lists a parent before its children. Behaviours are registered in this order, so a parent's hooks
// are walked before those of its children.
void Collect(SceneObject* o, std::vector<SceneObject*>& out) {
    out.push_back(o);
    for (SceneObject* c : o->Children()) Collect(c, out);
}
}  // namespace

SceneObject* World::Instantiate(const Template& t, SceneObject* parent,
                                const nlohmann::json& overrides) {
    IC_ASSERT_MAIN_THREAD(*this, "a template was instantiated");
    SceneLoader loader(*this, t.file);
    // Built and resolved while still detached: if the loader throws, no scene has received the
    // object.
    std::unique_ptr<SceneObject> o = loader.BuildTemplate(t, overrides);
    loader.Resolve();
    SceneObject* raw = o.get();
    Scene* scene = parent ? parent->GetScene() : &scenes_.ActiveOrNew();
    if (parent)
        parent->AttachChild(std::move(o), parent->ChildCount());
    else
        scene->AddRoot(std::move(o), scene->Roots().size());
    raw->SetSceneRecursive(scene);
    raw->transform().MarkDirty();
    std::vector<SceneObject*> all;
    Collect(raw, all);
    const bool live = parent ? parent->live_ : true;
    for (SceneObject* x : all) {
        x->live_ = live;
        // Registered before activation, since `WalkLists::Note` ignores a behaviour that has not
        // joined. Under a parent that is not live nothing joins the walks here.
        if (live)
            for (auto& b : x->behaviours_) Register(b.get());
    }
    raw->RefreshActivation();
    return raw;
}

Behaviour* World::Find(const TypeInfo& type, bool includeInactive) const {
    return walks_.FindLive(
        [&](Behaviour& b) { return type.isA(b) && (includeInactive || b.ActiveAndEnabled()); });
}

// ---- Scenes ----

void World::DestroyScene(Scene* s) {
    // A copy of weak references, because destroying a root changes the scene's own list and may
    // take another root with it; those come back null and are skipped.
    std::vector<Ref<SceneObject>> roots(s->Roots().begin(), s->Roots().end());
    for (auto& r : roots)
        if (SceneObject* o = r.get()) DestroyNow(o);
    // Copied because the event goes out after the scene has been erased.
    const std::string name = s->Name();
    scenes_.Erase(s);
    Emit([&](EngineObserver& o) { o.OnSceneUnloaded(name); });
}

Scene* World::BuildScene(const std::string& name, const std::filesystem::path& file,
                         const std::string* text, LoadSceneMode mode) {
    // Build everything first: a bad file leaves the loaded scenes as they were.
    const std::string fileName = text ? name + ".json" : file.string();
    SceneLoader loader(*this, fileName);
    nlohmann::json doc =
        text ? SceneLoader::Parse(*text, fileName) : SceneLoader::ReadFile(fileName);
    std::vector<std::unique_ptr<SceneObject>> roots = loader.BuildScene(doc);
    loader.Resolve();

    if (mode == LoadSceneMode::Single) {
        std::vector<Scene*> old = LoadedScenes();
        if (InsideWalk()) {
            // Freeing objects under a running walk or hook would pull them from under it: the
            // old scenes leave the list now and are destroyed at the frame's safe point.
            for (Scene* s : old)
                for (SceneObject* r : s->Roots()) r->pendingDestroy_ = true;
            scenes_.RetireAll();
        } else {
            for (Scene* s : old) DestroyScene(s);
        }
    }
    Scene* scene = &scenes_.Add(name, BuildIndexOf(name), mode == LoadSceneMode::Single);
    // Raw pointers are kept because ownership of the roots moves into the scene in the loop below.
    std::vector<SceneObject*> view;
    for (auto& r : roots) {
        view.push_back(r.get());
        scene->AddRoot(std::move(r), scene->Roots().size());
    }
    // All roots are registered before any is activated, so a hook run by the first root's
    // activation can already find behaviours under the last.
    for (SceneObject* r : view) {
        std::vector<SceneObject*> all;
        Collect(r, all);
        for (SceneObject* x : all) {
            x->live_ = true;
            for (auto& b : x->behaviours_) Register(b.get());
        }
    }
    Emit([&](EngineObserver& o) { o.OnSceneLoaded(name); });
    // An activation may destroy a root later in the list, so each is checked again just before its
    // turn.
    std::vector<Ref<SceneObject>> refs(view.begin(), view.end());
    for (auto& r : refs)
        if (SceneObject* o = r.get()) o->RefreshActivation();
    return scene;
}

Scene* World::LoadSceneNow(const std::string& name, LoadSceneMode mode) {
    try {
        // `FileOf` is called inside the try as well, so a name it rejects by throwing ends in a
        // log line and nullptr like a bad file.
        return BuildScene(name, builds_.FileOf(name), nullptr, mode);
    } catch (const SceneDataError& e) {
        Log::Error(std::string("scene \"") + name + "\" not loaded: " + e.what());
        return nullptr;
    } catch (const std::exception& e) {
        // Not a fault of the data as far as the loader could tell; still no half scene.
        Log::Error(std::string("scene \"") + name + "\" not loaded: " + e.what());
        return nullptr;
    }
}

Scene* World::LoadSceneFromText(const std::string& name, const std::string& json,
                                LoadSceneMode mode) {
    return BuildScene(name, {}, &json, mode);
}

void World::ProcessSceneRequests() {
    requests_.Process([this](const std::string& name,
                             LoadSceneMode mode) { return LoadSceneNow(name, mode) != nullptr; },
                      [this](const std::string& name) {
                          Scene* s = GetScene(name);
                          // An unknown name or the persistent scene is refused, and the request is
                          // reported as failed.
                          if (!s || s == &scenes_.Persistent()) return false;
                          DestroyScene(s);
                          return true;
                      });
}

// ---- Threads ----

void World::RunPosted() {
    // Each action has its own guard, so one that throws does not keep the rest from running.
    posted_.Drain([this](std::function<void()>& action) { Guard("a posted action", action); });
}

// ---- Frames ----

void World::Walk(FramePhase phase) {
    // The walk covers the behaviours that existed when it began (see frame_order.h).
    switch (phase) {
        case FramePhase::Start:
            walks_.Run(WalkLists::kStart, [this](Behaviour& b) {
                // A behaviour that is not awake yet keeps its place on the Start list and is tried
                // again by the next Start walk.
                if (b.destroyed_ || !b.ActiveAndEnabled() || b.started_ || !b.awoken_) return;
                // Marked and taken off the list before the hook runs: a Start that throws is not
                // repeated, and one that switches its own behaviour off and on is not filed for
                // Start again.
                b.started_ = true;
                walks_.Started(b);
                Guard(b, "Start", [&b] { b.Start(); });
            });
            break;
        case FramePhase::Update:
            WalkStarted(WalkLists::kUpdate, "Update", [](Behaviour& b) { b.Update(); });
            break;
        case FramePhase::LateUpdate:
            WalkStarted(WalkLists::kLateUpdate, "LateUpdate", [](Behaviour& b) { b.LateUpdate(); });
            break;
        case FramePhase::Physics:
            WalkStarted(WalkLists::kFixedUpdate, "FixedUpdate",
                        [](Behaviour& b) { b.FixedUpdate(); });
            break;
        default:
            break;
    }
}

template <class Hook>
void World::WalkStarted(WalkLists::Walk walk, const char* name, Hook hook) {
    walks_.Run(walk, [this, name, hook](Behaviour& b) {
        // The lists also hold behaviours that have not started, so that is tested here. One
        // switched on during Update therefore gets no Update or LateUpdate until a later frame has
        // run its Start.
        if (!b.destroyed_ && b.ActiveAndEnabled() && b.started_) Guard(b, name, [&] { hook(b); });
    });
}

void World::Frame(double unscaledSeconds) {
    // Whatever leaves this frame, a throw included, leaves the current world and the phase as
    // they were before it.
    struct FrameScope {
        World& world;
        // Initialised before the constructor body replaces `g_world`, so it holds the world that
        // was current outside this frame.
        World* outer = g_world;
        explicit FrameScope(World& w) : world(w) { g_world = &w; }
        ~FrameScope() {
            world.phase_ = FramePhase::Idle;
            // The outer world may have been ended by game code during this frame; the newest live
            // one then takes over.
            g_world = outer && IsLive(outer) ? outer : g_newest;
        }
    } scope(*this);
    time_.BeginFrame(unscaledSeconds);

    phase_ = FramePhase::Posted;
    RunPosted();

    // This phase does not count as a walk, so a Single load here destroys the old scenes at once
    // instead of retiring them.
    phase_ = FramePhase::SceneLoads;
    ProcessSceneRequests();

    phase_ = FramePhase::Input;
    pointers_.Handle([this](PointerHandler& h, const PointerEvent& e) {
        Guard("the pointer handler", [&h, &e] { h.OnPointer(e); });
    });

    phase_ = FramePhase::Physics;
    // With a step of 0.02, a frame of 0.05 runs two steps and carries about 0.01 over. A frame of
    // 1.0 runs eight, and the remaining 0.84 is set to zero below.
    fixedAccumulator_ += time_.DeltaTime();
    const double step = time_.FixedDeltaTime();
    // A long frame runs at most a few steps; the rest of the time is dropped, not owed.
    for (int steps = 0; TimeAtLeast(fixedAccumulator_, step) && steps < 8; ++steps) {
        fixedAccumulator_ -= step;
        Walk(FramePhase::Physics);
        // Read anew for every step, since a FixedUpdate may change the system; with none set,
        // FixedUpdate still runs.
        if (PhysicsSystem* p = physics_)
            Guard("the physics step", [p, step] { p->Step(static_cast<float>(step)); });
    }
    if (fixedAccumulator_ >= step) fixedAccumulator_ = 0;

    phase_ = FramePhase::Start;
    // Behaviours created during Start also start in this frame; a chain of Starts that keeps
    // creating more goes on in the next frame rather than never ending this one.
    for (uint64_t n = 0, round = 0; n != walks_.JoinedCount() && round < 16; ++round) {
        // Taken before the walk, so joins made by a Start show up as a difference: 10 joined, two
        // more created, and 12 against 10 gives another round. Switching on an older behaviour
        // does not add to the count and brings no extra round.
        n = walks_.JoinedCount();
        Walk(FramePhase::Start);
    }
    phase_ = FramePhase::Update;
    Walk(FramePhase::Update);
    frameCallbacks_.Run([this](const std::function<void(float)>& f) {
        Guard("a frame callback", [this, &f] { f(time_.DeltaTime()); });
    });
    phase_ = FramePhase::Sequences;
    // Sequences resume between Update and LateUpdate, so LateUpdate hooks see what they changed in
    // this frame.
    scheduler_.ResumeFrameWaits(time_.Now(), time_.RealNow(), time_.FrameCount());
    phase_ = FramePhase::LateUpdate;
    Walk(FramePhase::LateUpdate);
    phase_ = FramePhase::EndOfFrame;
    scheduler_.ResumeEndOfFrame(time_.FrameCount());
    phase_ = FramePhase::Destruction;
    destruction_.Process();
    phase_ = FramePhase::Persistence;
    // Uses unscaled time, so a game paused with time scale 0 does not hold up the store.
    store_->Tick(time_.UnscaledDeltaTime());
    phase_ = FramePhase::Idle;
    // Sent while this world is still the current one; the scope object restores the outer world
    // only on return.
    Emit([](EngineObserver& o) { o.OnFrameEnd(); });
}

}  // namespace engine
