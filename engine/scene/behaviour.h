#pragma once
// A behaviour is a piece of game logic attached to a scene object. The world calls its hooks in
// the order written down in engine/scene/frame_order.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "engine/scene/ref.h"
#include "engine/scene/task.h"

namespace engine {

class SceneObject;
class Transform;
class World;
class WalkLists;
struct TypeInfo;
struct Collision;
template <class C>
class TypeBuilder;

class Behaviour : public Lifetime {
public:
    ~Behaviour() override = default;

    SceneObject& object() const { return *object_; }
    Transform& transform() const;
    // The world whose scene holds this behaviour's object (set when it is attached).
    World& world() const { return *world_; }
    // The registered type of this behaviour.
    virtual const TypeInfo& Type() const = 0;
    const std::string& TypeName() const;

    // Own switch; the hooks run only while enabled and the object is active in the hierarchy.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    // Defined in scene_object.h: it runs on every walk and every contact, so it is inlined.
    inline bool ActiveAndEnabled() const;

    // Sequences alive at once in a world: hooks that each start two delayed calls of themselves
    // would otherwise double them every frame until memory runs out.
    static constexpr std::size_t kMaxSequences = 100000;

    // Starts a timed sequence owned by this behaviour; it runs at once up to its first wait.
    // Refused, with a warning, while the object is inactive; refused with an error (said once a
    // run) while the world already runs kMaxSequences.
    void StartSequence(Task task);
    // Ends every timed sequence of this behaviour.
    void StopAllSequences();
    // Timed sequences of this behaviour that have not ended.
    int SequenceCount() const;

    // Lifecycle hooks (see engine/scene/frame_order.h for when each runs).
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnTriggerEnter(SceneObject& /*other*/) {}
    virtual void OnTriggerExit(SceneObject& /*other*/) {}
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    // The frame walks pass over a behaviour whose type leaves a walked hook as it is here.
    enum WalkedHook : uint8_t {
        kUpdateHook = 1,
        kLateUpdateHook = 2,
        kFixedUpdateHook = 4,
        kAllHooks = 7,
    };
    // Which of Update, LateUpdate and FixedUpdate this behaviour's type overrides (a type
    // declared without the registry's macros says all).
    virtual uint8_t WalkedHooks() const { return kAllHooks; }
    template <class C>
    static constexpr uint8_t HooksOf() {
        using Hook = void (Behaviour::*)();
        return (std::is_same_v<decltype(&C::Update), Hook> ? 0 : kUpdateHook) |
               (std::is_same_v<decltype(&C::LateUpdate), Hook> ? 0 : kLateUpdateHook) |
               (std::is_same_v<decltype(&C::FixedUpdate), Hook> ? 0 : kFixedUpdateHook);
    }

private:
    friend class SceneObject;
    friend class World;
    friend class SceneLoader;
    friend class WalkLists;
    friend class Destruction;
    friend class ContactDispatch;
    // Once, when the behaviour joins the world's scenes, whether its object is active or not:
    // engine parts that must cost nothing on first activation get ready here.
    virtual void Joined(World& /*world*/) {}
    SceneObject* object_ = nullptr;
    World* world_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledHooked_ = false;  // OnEnable ran and OnDisable has not
    bool destroyed_ = false;
    // What the world's walk lists know of this behaviour (engine/scene/walk_lists.h).
    const WalkLists* walkOwner_ = nullptr;
    uint64_t walkOrder_ = 0;  // when it joined
    uint8_t walkHooks_ = 0;   // WalkedHooks(), asked once
    uint8_t walkIn_ = 0;      // the lists it is on
};

}  // namespace engine

// A subclass declared without the macros inherits this; the type check keeps it walked.
#define IC_WALKED_HOOKS(Class)                                                           \
    uint8_t WalkedHooks() const override {                                               \
        return typeid(*this) == typeid(Class) ? ::engine::Behaviour::HooksOf<Class>()    \
                                              : uint8_t{::engine::Behaviour::kAllHooks}; \
    }

// Inside the class body of a behaviour whose header stays free of the registry (and so of the
// JSON library): declares the type hook; the source file registers it with IC_REGISTER_DECL.
#define IC_BEHAVIOUR_DECL(Class)                           \
public:                                                    \
    const ::engine::TypeInfo& Type() const override;       \
    static void Describe(::engine::TypeBuilder<Class>& t); \
    IC_WALKED_HOOKS(Class)                                 \
                                                           \
private:
