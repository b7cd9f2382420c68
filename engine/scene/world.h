#pragma once
// The world runs the frame loop over the loaded scenes and owns the engine's services.
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/platform/platform.h"
#include "engine/scene/build_list.h"
#include "engine/scene/contacts.h"
#include "engine/scene/destruction.h"
#include "engine/scene/frame_callbacks.h"
#include "engine/scene/frame_order.h"
#include "engine/scene/hook_guard.h"
#include "engine/scene/observer.h"
#include "engine/scene/pointer_input.h"
#include "engine/scene/post_queue.h"
#include "engine/scene/random.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/scene_requests.h"
#include "engine/scene/scene_set.h"
#include "engine/scene/task.h"
#include "engine/scene/template_library.h"
#include "engine/scene/time.h"
#include "engine/scene/walk_lists.h"

namespace engine {

class SettingsStore;
class StorageBackend;
class SceneLoader;
class PhysicsWorld;

struct WorldConfig {
    std::filesystem::path assetsDir = IRONCOVER_ASSETS_DIR;
    std::filesystem::path storeFile;  // empty: SettingsStore::DefaultPath()
    bool persistentStore = true;      // false: the store lives in memory only (tests)
    // Where the save lives instead of `storeFile` (the browser's storage); empty: the file.
    std::function<std::unique_ptr<StorageBackend>()> storage;
    uint64_t seed = 1;
    int screenWidth = 1080, screenHeight = 2400;
    bool echoLog = false;  // also print warnings and errors to stderr
    // Observers attached before anything else, so they hear the store being opened.
    std::vector<EngineObserver*> observers;
};

class World {
public:
    explicit World(WorldConfig config = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world that is running: the one whose frame runs, else the newest not yet destroyed.
    static World& Current();
    static World* CurrentOrNull();

    Time& time() { return time_; }
    Random& random() { return random_; }
    Scheduler& scheduler() { return scheduler_; }
    Platform& platform() { return *platform_; }
    HeadlessPlatform* headless() { return dynamic_cast<HeadlessPlatform*>(platform_.get()); }
    void SetPlatform(std::unique_ptr<Platform> p) { platform_ = std::move(p); }
    SettingsStore& store() { return *store_; }
    // Colliders, bodies, joints and ray casts of this world (engine/physics/physics.h).
    PhysicsWorld& physics() { return *physicsWorld_; }
    const WorldConfig& config() const { return config_; }
    FramePhase Phase() const { return phase_; }

    // Observers see log lines, analytics events, scene loads, store writes, time scale changes.
    void AddObserver(EngineObserver* o);
    void RemoveObserver(EngineObserver* o);
    std::size_t ObserverCount() const { return observers_.size(); }
    void Emit(const std::function<void(EngineObserver&)>& f);
    // Sets the game time scale and tells the observers when it changes.
    void SetTimeScale(float scale);

    // A per-world service (tween runner, UI event system, ...), built as T(*this) on first use
    // and destroyed with the world: a service is handed the world that owns it.
    template <class T>
    T& Service() {
        static_assert(std::is_constructible_v<T, World&>,
                      "a service is built from the world that owns it: T(World&)");
        std::unique_ptr<ServiceSlot>& slot = services_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_unique<HeldService<T>>(*this);
        return static_cast<HeldService<T>&>(*slot).service;
    }
    // Called once a frame right after the Update walk, with the scaled frame time (tweens);
    // the id takes it off again.
    using FrameCallbackId = FrameCallbacks::Id;
    FrameCallbackId AddFrameCallback(std::function<void(float)> f) {
        return frameCallbacks_.Add(std::move(f));
    }
    // Takes a frame callback off at once (FrameCallbacks::Remove).
    void RemoveFrameCallback(FrameCallbackId id) { frameCallbacks_.Remove(id); }

    // ---- Threads ----
    // Queues `action` to run on the main thread at the start of the next frame, guarded like a
    // hook. Safe from any thread; an action posted while the queue drains waits for the frame
    // after. Actions still queued when the world ends are dropped unrun.
    void Post(std::function<void()> action) { posted_.Post(std::move(action)); }
    // Actions waiting for the next frame.
    std::size_t PostedCount() const { return posted_.Count(); }
    // True on the thread that created the world, the only one that may run game code.
    bool OnMainThread() const { return std::this_thread::get_id() == mainThread_; }

    // ---- Objects ----
    // Creates an active object under `parent`, or as a root of the active scene.
    SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);
    // Destroys `o` and its children at the frame's safe point, after `delaySeconds` of game time.
    void Destroy(SceneObject* o, double delaySeconds = 0);
    // Detaches and destroys one behaviour at the frame's safe point.
    void Destroy(Behaviour* b);
    // Moves the root of `o` to the scene that survives scene loads.
    void DontDestroyOnLoad(SceneObject* o) { scenes_.DontDestroyOnLoad(o); }
    // A template by name (assets/templates/NAME.json), loaded once.
    const Template& LoadTemplate(const std::string& name) {
        return templates_.Load(config_.assetsDir / "templates", name);
    }
    // Clones a template under `parent` (or as a root of the active scene); `overrides` maps
    // "Type.field" or "Child/Path:Type.field" to values.
    SceneObject* Instantiate(const Template& t, SceneObject* parent = nullptr,
                             const nlohmann::json& overrides = nlohmann::json::object());

    // Every live behaviour of type T in the loaded scenes, in creation order.
    template <class T>
    std::vector<T*> FindAll(bool includeInactive = false) const {
        std::vector<T*> out;
        walks_.ForEachLive([&](Behaviour& b) {
            if (auto* t = dynamic_cast<T*>(&b); t && (includeInactive || b.ActiveAndEnabled()))
                out.push_back(t);
        });
        return out;
    }
    template <class T>
    T* Find(bool includeInactive = false) const {
        return dynamic_cast<T*>(walks_.FindLive([&](Behaviour& b) {
            return dynamic_cast<T*>(&b) && (includeInactive || b.ActiveAndEnabled());
        }));
    }
    Behaviour* Find(const TypeInfo& type, bool includeInactive = true) const;
    // Calls f(Behaviour&) on every live behaviour that is active and enabled, in creation order,
    // allocating nothing: a renderer gathers what to draw with it every frame.
    template <class F>
    void ForEachActive(F&& f) const {
        walks_.ForEachActive(f);
    }
    // Active objects with `tag`.
    std::vector<SceneObject*> FindWithTag(std::string_view tag) const {
        return scenes_.FindWithTag(tag);
    }
    // An object by path: "Scene:Path/To/Object" or "Path/To/Object" searched in every loaded scene.
    SceneObject* FindByPath(std::string_view path) const { return scenes_.FindByPath(path); }

    // ---- Scenes ----
    // Scene names in build order; the index is the build index.
    const std::vector<std::string>& BuildList() const { return builds_.Names(); }
    // Why assets/scenes/build.json could not be used ("<file>: <problem>"); empty when it was
    // read or is absent. A broken list leaves BuildList() empty.
    const std::string& BuildListError() const { return builds_.Error(); }
    int BuildIndexOf(std::string_view name) const { return builds_.IndexOf(name); }
    // Loads a scene by name on the next frame; the operation reports done then.
    std::shared_ptr<AsyncOperation> LoadScene(const std::string& name,
                                              LoadSceneMode mode = LoadSceneMode::Single) {
        return requests_.Load(builds_, name, mode);
    }
    std::shared_ptr<AsyncOperation> LoadScene(int buildIndex,
                                              LoadSceneMode mode = LoadSceneMode::Single) {
        return requests_.Load(builds_, buildIndex, mode);
    }
    // Unloads a loaded scene on the next frame.
    std::shared_ptr<AsyncOperation> UnloadScene(const std::string& name) {
        return requests_.Unload(name);
    }
    // Loads a scene now (start-up and tests); returns nullptr and logs on failure.
    Scene* LoadSceneNow(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
    // Loads a scene from JSON text now (tests); throws SceneDataError when it is bad.
    Scene* LoadSceneFromText(const std::string& name, const std::string& json,
                             LoadSceneMode mode = LoadSceneMode::Additive);
    Scene* ActiveScene() const { return scenes_.Active(); }
    void SetActiveScene(Scene* s) { scenes_.SetActive(s); }
    Scene* GetScene(std::string_view name) const { return scenes_.Get(name); }
    std::vector<Scene*> LoadedScenes() const { return scenes_.Loaded(); }
    // Releases assets that nothing references any more.
    // Templates are the only assets cached here.
    void UnloadUnusedAssets() { templates_.Clear(); }

    // ---- Frames ----
    // Runs one frame whose real duration is `unscaledSeconds`.
    void Frame(double unscaledSeconds);
    // Queues a pointer event for the next input phase.
    void QueuePointer(const PointerEvent& e) { pointers_.Queue(e); }
    // The pointer events queued for the next input phase, oldest first.
    const std::vector<PointerEvent>& QueuedPointers() const { return pointers_.Queued(); }
    void SetPointerHandler(PointerHandler* h) { pointers_.SetHandler(h); }
    PointerHandler* GetPointerHandler() const { return pointers_.Handler(); }
    // Primary pointer state as of the last input phase.
    bool PointerHeld() const { return pointers_.Held(); }
    glm::vec2 PointerPosition() const { return pointers_.Position(); }
    // The horizontal pointer axis ("Mouse X") of this frame (PointerInput::AxisX).
    float PointerAxisX() const { return pointers_.AxisX(); }
    void SetPhysics(PhysicsSystem* p) { physics_ = p; }

    // Contact dispatch for the physics system: runs the hooks of every behaviour on `self`.
    void DispatchTriggerEnter(SceneObject& self, SceneObject& other) {
        contacts_.TriggerEnter(self, other);
    }
    void DispatchTriggerExit(SceneObject& self, SceneObject& other) {
        contacts_.TriggerExit(self, other);
    }
    void DispatchCollision(SceneObject& self, const Collision& c) {
        contacts_.CollisionEnter(self, c);
    }

    // Runs one hook, turning a missing reference or another exception into an error line.
    template <class F>
    void Guard(Behaviour& b, const char* hook, F&& f) {
        guard_.Run(b, hook, f);
    }
    // The same for engine code that runs game code (`system` names it in the error line).
    template <class F>
    void Guard(const char* system, F&& f) {
        guard_.Run(system, f);
    }

private:
    friend class SceneObject;
    // Owns one service of any type; the map below holds one per type.
    struct ServiceSlot {
        virtual ~ServiceSlot() = default;
    };
    template <class T>
    struct HeldService final : ServiceSlot {
        explicit HeldService(World& world) : service(world) {}
        T service;
    };
    static bool IsLive(const World* w);
    friend class Behaviour;
    friend class SceneLoader;
    friend class Destruction;

    void Register(Behaviour* b);
    // Takes note that `b` was switched on or off, or destroyed, for the walks.
    void NoteActivity(Behaviour& b) { walks_.Note(b); }
    void ProcessSceneRequests();
    void DestroyNow(SceneObject* o) { destruction_.DestroyNow(o); }
    // The destruction phase ends lifetimes through the world, which Lifetime lets in.
    static void EndLifetime(Lifetime& x) { x.EndLifetime(); }
    void DestroyScene(Scene* s);
    // True while game code runs or the frame walks objects: freeing objects now is unsafe.
    bool InsideWalk() const;
    Scene* BuildScene(const std::string& name, const std::filesystem::path& file,
                      const std::string* text, LoadSceneMode mode);
    void Walk(FramePhase phase);
    // Runs `hook` (named `name` in error lines) on the started behaviours of `walk`.
    template <class Hook>
    void WalkStarted(WalkLists::Walk walk, const char* name, Hook hook);
    void RunPosted();

    WorldConfig config_;
    std::unordered_map<std::type_index, std::unique_ptr<ServiceSlot>> services_;
    // Before the scenes: it outlives the colliders they hold.
    std::unique_ptr<PhysicsWorld> physicsWorld_;
    FrameCallbacks frameCallbacks_;
    World* older_ = nullptr;  // the live world created before this one
    World* newer_ = nullptr;
    Time time_;
    Random random_;
    Scheduler scheduler_;
    std::unique_ptr<Platform> platform_;
    std::unique_ptr<SettingsStore> store_;
    std::vector<EngineObserver*> observers_;
    FramePhase phase_ = FramePhase::Idle;

    engine::BuildList builds_;
    SceneSet scenes_;
    SceneRequests requests_;
    TemplateLibrary templates_;

    WalkLists walks_;  // the live behaviours, in creation order, and what each walk visits
    Destruction destruction_{*this};
    HookGuard guard_;
    ContactDispatch contacts_{guard_};
    PointerInput pointers_;
    PhysicsSystem* physics_ = nullptr;
    double fixedAccumulator_ = 0;

    std::thread::id mainThread_ = std::this_thread::get_id();
    PostQueue posted_;
};

// Debug builds stop at game code that runs off the main thread: logging, starting a timed
// sequence and creating objects are the doors through which such code reaches the engine.
#ifndef NDEBUG
void FailOffMainThread(const char* what, const char* file, int line);
#define IC_ASSERT_MAIN_THREAD(world, what)                                                  \
    do {                                                                                    \
        if (!(world).OnMainThread()) ::engine::FailOffMainThread(what, __FILE__, __LINE__); \
    } while (false)
#else
#define IC_ASSERT_MAIN_THREAD(world, what) static_cast<void>(sizeof((world).OnMainThread()))
#endif

}  // namespace engine
