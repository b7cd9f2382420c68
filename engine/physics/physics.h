#pragma once
// Physics on scene objects: colliders, bodies, joints, ray casts, and the world that steps them.
//
// An object's enabled colliders make one body. Without a Rigidbody the body is static: only its
// transform moves it, and once moved it counts as kinematic. A kinematic Rigidbody follows its
// transform too; a dynamic one drives its transform. Triggers take part in no simulation: each
// step they report the solids they touched, swept along the path from their last position, so a
// fast projectile never passes through a thin target unseen. Two triggers never touch each other,
// and a pair of which neither side has a Rigidbody nor has ever moved reports nothing (a trigger
// zone lying on the floor does not "enter" the floor).
//
// Contacts found in a step are kept and handed to the behaviours of both objects after the step,
// in a fixed order: trigger contacts by trigger (oldest body first) and then along its path, each
// enter before its exit; then collision enters by pair, the older body's side first. Switching a
// collider or its object off, or destroying it, ends that object's contacts at once and silently:
// no exit is reported to either side, its contacts still waiting in the step's list are dropped
// (the other side of the one being handed out still hears of it), and an overlap that goes on
// after switching back on is a new enter. Coming back on is a jump: the object's triggers do not
// sweep the way it came while it was off.
#include <cstdint>
#include <limits>
#include <memory>

#include <glm/glm.hpp>

#include "engine/scene/registry.h"
#include "engine/scene/world.h"

namespace engine {

class PhysicsWorld;
class Rigidbody;

// An axis-aligned box in world space.
struct Bounds {
    glm::vec3 center{0};
    glm::vec3 extents{0};  // half the size along each world axis
    glm::vec3 Size() const { return extents * 2.0f; }
    glm::vec3 Min() const { return center - extents; }
    glm::vec3 Max() const { return center + extents; }
};

enum class ColliderShape { Box, Sphere, Capsule };

// Collision layers. A collider sits on one layer, 0 to kCollisionLayers - 1, and its mask holds
// bit L for each layer L it meets; two colliders meet only when each one's mask holds the other's
// layer, in the simulation, in trigger contacts and ray casts alike. The defaults (layer 0, every
// layer in the mask) have everything meet everything. An object's solid colliders act as one
// body, and its triggers as another: each takes the layers of all of its colliders and meets
// what any of their masks holds.
constexpr int kCollisionLayers = 32;
constexpr int32_t kEveryLayer = -1;  // a mask holding every layer
// A collider's layer; scene data outside 0 to kCollisionLayers - 1 fails the load.
struct CollisionLayer {
    int32_t index = 0;
};

template <>
struct FieldCodec<CollisionLayer> {
    static const char* Kind() { return "collision layer"; }
    static void Load(const nlohmann::json& j, CollisionLayer& out, LoadContext& ctx);
    static nlohmann::json Save(const CollisionLayer& v) { return v.index; }
};

// The shape of a body or a trigger. Sizes are in the object's local units: the object's scale
// applies (a sphere or capsule takes the largest scale across its round axes).
class Collider : public Behaviour {
public:
    glm::vec3 center{0};  // local to the object
    bool isTrigger = false;
    CollisionLayer layer;                 // the layer it sits on
    int32_t collisionMask = kEveryLayer;  // bit L set: it meets colliders on layer L

    ~Collider() override;
    ColliderShape Shape() const { return shape_; }
    // The world-space box around the collider at its object's current transform.
    virtual Bounds WorldBounds() const = 0;

    void OnEnable() override;
    void OnDisable() override;

protected:
    explicit Collider(ColliderShape shape) : shape_(shape) {}
    // Registers the fields every collider shares.
    template <class C>
    static void DescribeCollider(TypeBuilder<C>& t) {
        t.template Field<glm::vec3>("center", &C::center);
        t.template Field<bool>("isTrigger", &C::isTrigger);
        t.template Field<CollisionLayer>("layer", &C::layer);
        t.template Field<int32_t>("collisionMask", &C::collisionMask);
    }

private:
    friend class PhysicsWorld;
    void Joined(World& world) override;
    const ColliderShape shape_;
    PhysicsWorld* physics_ = nullptr;  // the world this collider is known to
};

class BoxCollider final : public Collider {
    IC_BEHAVIOUR(BoxCollider)
public:
    BoxCollider() : Collider(ColliderShape::Box) {}
    glm::vec3 size{1};  // full edge lengths
    Bounds WorldBounds() const override;
};

class SphereCollider final : public Collider {
    IC_BEHAVIOUR(SphereCollider)
public:
    SphereCollider() : Collider(ColliderShape::Sphere) {}
    float radius = 0.5f;
    Bounds WorldBounds() const override;
};

class CapsuleCollider final : public Collider {
    IC_BEHAVIOUR(CapsuleCollider)
public:
    CapsuleCollider() : Collider(ColliderShape::Capsule) {}
    float radius = 0.5f;
    float height = 2;       // end to end, caps included
    int32_t direction = 1;  // the long axis: 0 = X, 1 = Y, 2 = Z
    Bounds WorldBounds() const override;
};

// Axes a dynamic body may not move along or turn about (world axes). Scene data writes the sum.
enum class RigidbodyConstraints : int32_t {
    None = 0,
    FreezePositionX = 1,
    FreezePositionY = 2,
    FreezePositionZ = 4,
    FreezeRotationX = 8,
    FreezeRotationY = 16,
    FreezeRotationZ = 32,
    FreezePosition = 7,
    FreezeRotation = 56,
    FreezeAll = 63,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
// True when every flag of `flags` is set in `set`.
constexpr bool HasAll(RigidbodyConstraints set, RigidbodyConstraints flags) {
    return (static_cast<int32_t>(set) & static_cast<int32_t>(flags)) == static_cast<int32_t>(flags);
}

// A body with mass, made of the colliders on its own object. Field changes take effect at the
// next physics step; forces and impulses too (a kinematic body ignores them).
class Rigidbody : public Behaviour {
    IC_BEHAVIOUR(Rigidbody)
public:
    float mass = 1;             // kilograms
    float drag = 0;             // share of the velocity lost per second, 0..1
    float angularDrag = 0.05f;  // share of the angular velocity lost per second, 0..1
    bool isKinematic = false;   // follows its transform instead of being simulated
    bool useGravity = true;
    RigidbodyConstraints constraints = RigidbodyConstraints::None;
    glm::vec3 velocity{0};         // world units per second, as of the last step; writable
    glm::vec3 angularVelocity{0};  // radians per second about the world axes; writable

    ~Rigidbody() override;
    // Pushes with `force` newtons (kg·units/s²) through the next physics step only.
    void AddForce(const glm::vec3& force);
    // Changes the momentum by `impulse` (kg·units/s) at the centre of mass, at the next step.
    void AddImpulse(const glm::vec3& impulse);
    // Changes the angular momentum by `impulse` (kg·units²/s, world axes), at the next step.
    void AddAngularImpulse(const glm::vec3& impulse);

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    void Joined(World& world) override;
    glm::vec3 force_{0}, impulse_{0}, angularImpulse_{0};
    PhysicsWorld* physics_ = nullptr;
};

// Joins this object's Rigidbody to `connectedBody` at one point that both keep in common (a ball
// joint without limits): the limbs of a ragdoll. The point is fixed in both bodies when the joint
// is made, from their poses at that moment.
class CharacterJoint : public Behaviour {
    IC_BEHAVIOUR(CharacterJoint)
public:
    Ref<Rigidbody> connectedBody;
    glm::vec3 anchor{0};           // the joint point, local to this object
    bool enableCollision = false;  // whether the two joined bodies collide with each other

    ~CharacterJoint() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    PhysicsWorld* physics_ = nullptr;
};

struct RaycastHit {
    glm::vec3 point{0};   // world
    glm::vec3 normal{0};  // unit surface normal at the point, facing the ray
    float distance = 0;   // world units from the origin
    SceneObject* object = nullptr;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;  // the object's body, if it has one
};

// The physics of one world: owns the simulation and every body in it, steps it at the world's
// fixed step and hands the contacts to the world's dispatchers.
class PhysicsWorld : public PhysicsSystem {
public:
    explicit PhysicsWorld(World& world);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // One step of `seconds` game seconds; the contact hooks run after it.
    void Step(float seconds) override;
    // The nearest solid (never a trigger) along the ray within `maxDistance` world units, on a
    // layer that `layerMask` holds.
    bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                 RaycastHit& hit, int32_t layerMask = kEveryLayer);
    // Acceleration of gravity, world units per second squared (default 9.81 down).
    glm::vec3 Gravity() const;
    void SetGravity(const glm::vec3& gravity);
    // The object's last move was a jump, not a path: its triggers do not sweep the way it came
    // (a pooled projectile handed out again while it still flies).
    void Teleport(SceneObject& object);

private:
    friend class Collider;
    friend class Rigidbody;
    friend class CharacterJoint;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Game-facing shorthands for the current world's physics.
namespace Physics {
// The nearest solid hit along the ray on a layer `layerMask` holds (see PhysicsWorld::Raycast).
bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
             RaycastHit& hit, int32_t layerMask = kEveryLayer);
// Whether the ray hits any solid within `maxDistance` world units on a layer `layerMask` holds.
bool Raycast(const glm::vec3& origin, const glm::vec3& direction,
             float maxDistance = std::numeric_limits<float>::infinity(),
             int32_t layerMask = kEveryLayer);
}  // namespace Physics

}  // namespace engine
