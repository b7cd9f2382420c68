#include "engine/physics/physics.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/scene/log.h"

namespace engine {

// Named, not anonymous: the Impl below holds these types and is declared in the header.
namespace physics_impl {

// Broadphase groups. Triggers are not in the simulation at all, so they need no group.
constexpr int kDynamicGroup = 1;
constexpr int kStaticGroup = 2;   // static and kinematic solids
constexpr int kNoShapeGroup = 4;  // a body without solid colliders: mass only
constexpr int kSolidGroups = kDynamicGroup | kStaticGroup;

// A contact point counts as touching up to this separation (world units): resting contacts
// hover just above zero.
constexpr float kTouchSlop = 1e-3f;

btVector3 Bt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
btQuaternion Bt(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
glm::vec3 Glm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
glm::quat Glm(const btQuaternion& q) {
    return {q.w(), q.x(), q.y(), q.z()};
}

enum class Mode { None, Static, Kinematic, Dynamic };

// What one collider's shape was built from.
struct ShapeKey {
    Collider* collider = nullptr;
    ColliderShape shape = ColliderShape::Box;
    glm::vec3 center{0};
    glm::vec3 dims{0};  // box: size; sphere: radius; capsule: radius, height
    int32_t direction = 1;
    int32_t layer = 0;    // the collider's layer
    uint32_t mask = ~0u;  // the layers it meets
    bool operator==(const ShapeKey&) const = default;
};

ShapeKey KeyOf(Collider& c) {
    ShapeKey k;
    k.collider = &c;
    k.shape = c.Shape();
    k.center = c.center;
    k.layer = c.layer.index;
    k.mask = static_cast<uint32_t>(c.collisionMask);
    switch (c.Shape()) {
        case ColliderShape::Box:
            k.dims = static_cast<BoxCollider&>(c).size;
            break;
        case ColliderShape::Sphere:
            k.dims = {static_cast<SphereCollider&>(c).radius, 0, 0};
            break;
        case ColliderShape::Capsule: {
            auto& cap = static_cast<CapsuleCollider&>(c);
            k.dims = {cap.radius, cap.height, 0};
            k.direction = cap.direction;
            break;
        }
    }
    return k;
}

// The parameters of a body that need it taken out of the simulation to change.
struct BodyParams {
    Mode mode = Mode::None;
    float mass = 0, drag = 0, angularDrag = 0;
    bool useGravity = true;
    int32_t constraints = 0;
    bool operator==(const BodyParams&) const = default;
};

// A layer's bit in a mask; a layer out of range (set by code) counts as layer 0.
uint32_t LayerBit(int32_t layer) {
    return layer >= 0 && layer < kCollisionLayers ? 1u << layer : 1u;
}

float MaxAbs(float a, float b) {
    return std::max(std::abs(a), std::abs(b));
}

// What a round shape takes from a non-uniform scale: the largest part of it.
float Largest(const glm::vec3& scale) {
    return std::max(MaxAbs(scale.x, scale.y), std::abs(scale.z));
}

// A capsule's long axis and its round axes' largest scale.
struct CapsuleAxis {
    int axis;
    float radiusScale, heightScale;
};
CapsuleAxis AxisOf(int32_t direction, const glm::vec3& s) {
    const int axis = direction >= 0 && direction <= 2 ? direction : 1;
    return {axis, MaxAbs(s[(axis + 1) % 3], s[(axis + 2) % 3]), std::abs(s[axis])};
}

}  // namespace physics_impl
using namespace physics_impl;

// ---- Bodies ----

struct PhysicsWorld::Impl {
    // One side of an object's body: its solids (in the simulation) or its triggers (queried).
    struct Part {
        std::unique_ptr<btCollisionObject> object;  // a btRigidBody for the solid side
        std::vector<std::unique_ptr<btCollisionShape>> shapes;
        std::vector<ShapeKey> built;       // what the shapes were made from
        std::vector<Collider*> colliders;  // compound child i is colliders[i]
        glm::vec3 builtScale{1};
        btTransform offset = btTransform::getIdentity();    // object pose to shape pose
        btTransform stepPose = btTransform::getIdentity();  // trigger: pose at the last step
        bool active = false;  // solid: in the simulation; trigger: queried every step
        bool sphere = false;  // one sphere: its sweep is exact
        float sweepRadius = 0, innerRadius = 0;
        uint32_t generation = 0;  // counts rebuilds, so joints notice a new body
        uint32_t layers = 0;      // the layers of its colliders, a bit each
        uint32_t mask = 0;        // the layers any of its colliders meets
        bool Meets(const Part& other) const {
            return (layers & other.mask) && (other.layers & mask);
        }
    };
    struct Body {
        uint32_t id = 0;  // creation order: the order contacts are reported in
        SceneObject* object = nullptr;
        Ref<SceneObject> alive;
        std::vector<Collider*> colliders;  // known colliders, enabled or not
        std::vector<Rigidbody*> rigidbodies;
        Part solid, trigger;
        BodyParams params;
        glm::vec3 pos{0};
        glm::quat rot{1, 0, 0, 0};  // object pose as last pushed or pulled
        uint32_t poseVersion = 0;   // the transform's version when pos and rot were read
        glm::vec3 preVelocity{0};   // at the start of the step, for collisions
        glm::vec3 syncedVelocity{0}, syncedAngular{0};  // what the Rigidbody fields held
        bool moved = false;  // its transform has moved it since it was made
        bool dirty = false, endContacts = false, orphan = false, teleport = false;
        int liveIndex = -1;  // index in live, or -1
        int depth = 0;
        Rigidbody* ActiveRigidbody() const {
            for (Rigidbody* r : rigidbodies)
                if (r->ActiveAndEnabled()) return r;
            return nullptr;
        }
        Part& PartOf(bool trigger) { return trigger ? this->trigger : solid; }
        const Part& PartOf(bool trigger) const { return trigger ? this->trigger : solid; }
    };
    struct Joint {
        CharacterJoint* joint = nullptr;
        std::unique_ptr<btPoint2PointConstraint> constraint;
        Body *a = nullptr, *b = nullptr;
        uint32_t genA = 0, genB = 0;
        bool collide = false;
        bool warned = false;
        // Between two bodies that are not simulated the constraint can do nothing: it is made
        // (its frames fixed) but stays out of the solver until one side is dynamic.
        bool inSim = false;
        // The bodies of the joint's object and of its connected body as last looked up, good
        // while no body has been made or forgotten since (bodyEpoch).
        Rigidbody* seenOther = nullptr;
        Body *foundA = nullptr, *foundB = nullptr;
        uint64_t epoch = 0;
        bool seenCollide = false;  // enableCollision as last looked at
    };
    // A trigger contact of the current step, or a pair that overlapped at the end of the last.
    struct TriggerPair {
        uint64_t key;
        Body* trigger;
        Body* other;
        float param;  // where along the trigger's path (0..1) it first touched
        bool atEnd;   // still overlapping at the end of the step
    };
    struct SolidPair {
        uint64_t key;
        Body* a;
        Body* b;
        glm::vec3 point, normal;  // normal from b towards a
        float depth;
    };
    struct Event {
        enum class Kind { TriggerEnter, TriggerExit, Collision } kind;
        Body* a;
        Body* b;
        uint32_t order0, order1;
        float param;
        glm::vec3 point{0}, normal{0}, relativeVelocity{0};  // for a
    };

    // Solid pairs the broadphase keeps: the groups this world sorts bodies into, then the
    // layers of their colliders.
    struct LayerFilter : btOverlapFilterCallback {
        bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
            if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
                !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
                return false;
            const auto* a = static_cast<const Body*>(
                static_cast<btCollisionObject*>(p0->m_clientObject)->getUserPointer());
            const auto* b = static_cast<const Body*>(
                static_cast<btCollisionObject*>(p1->m_clientObject)->getUserPointer());
            return !a || !b || a->solid.Meets(b->solid);
        }
    };

    World& world;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld sim{&dispatcher, &broadphase, &solver, &config};
    btEmptyShape emptyShape;
    LayerFilter layerFilter;

    uint32_t nextId = 1;
    std::vector<std::unique_ptr<Body>> bodies;
    std::unordered_map<const SceneObject*, Body*> byObject;
    std::vector<Body*> live;   // bodies with a part in the simulation or queried
    std::vector<Body*> dirty;  // bodies to refresh at the next sync
    int orphans = 0;           // bodies forgotten but not yet freed
    std::vector<std::unique_ptr<Joint>> joints;
    uint64_t bodyEpoch = 1;  // moves on whenever a body is made or forgotten
    // Moves on whenever something a joint depends on may have changed: a body refreshed, made
    // or forgotten, a joint made, switched or forgotten. The joints are looked at again only then,
    // or when one's own fields were changed.
    uint64_t jointEpoch = 1, jointsSynced = 0;

    // Per-step scratch, kept for its capacity.
    std::vector<TriggerPair> prevTriggers, found, keptTriggers;
    std::vector<SolidPair> solids;
    std::vector<uint64_t> prevSolids;
    std::vector<Event> events;
    std::vector<Body*> pull;
    std::vector<btCollisionObject*> candidates;
    btNodeStack nodeStack;

    explicit Impl(World& w) : world(w) {
        sim.setGravity(btVector3(0, -9.81f, 0));
        sim.getPairCache()->setOverlapFilterCallback(&layerFilter);
        // Only what moved needs its box refreshed; this world does that itself.
        sim.setForceUpdateAllAabbs(false);
    }

    ~Impl() {
        for (auto& j : joints) {
            RemoveConstraint(*j);
            if (j->joint) j->joint->physics_ = nullptr;
        }
        for (auto& b : bodies) {
            if (b->solid.active)
                sim.removeRigidBody(static_cast<btRigidBody*>(b->solid.object.get()));
            for (Collider* c : b->colliders) c->physics_ = nullptr;
            for (Rigidbody* r : b->rigidbodies) r->physics_ = nullptr;
        }
    }

    static uint64_t Key(uint32_t a, uint32_t b) { return (uint64_t(a) << 32) | b; }
    static uint32_t PartId(const Body& b, bool trigger) { return b.id * 2 + (trigger ? 1 : 0); }

    // ---- Registration (called from the behaviours' hooks) ----

    Body& BodyFor(SceneObject& o) {
        auto it = byObject.find(&o);
        if (it != byObject.end()) return *it->second;
        auto b = std::make_unique<Body>();
        b->id = nextId++;
        b->object = &o;
        b->alive = Ref<SceneObject>(&o);
        Body* raw = b.get();
        bodies.push_back(std::move(b));
        byObject.emplace(&o, raw);
        ++bodyEpoch;
        return *raw;
    }
    void MarkDirty(Body& b) {
        if (b.dirty) return;
        b.dirty = true;
        dirty.push_back(&b);
    }
    Body* Find(const SceneObject& o) const {
        auto it = byObject.find(&o);
        return it == byObject.end() ? nullptr : it->second;
    }
    void ForgetIfEmpty(Body& b) {
        if (!b.colliders.empty() || !b.rigidbodies.empty()) return;
        // The address may come back as a new object before the next step: forget it now.
        byObject.erase(b.object);
        ++bodyEpoch;
        if (!b.orphan) ++orphans;
        b.orphan = true;
        MarkDirty(b);
    }
    // Known from when it joins the world, on or off: its body is made then, and its shapes at
    // the next sync, so that switching a pooled object on for the first time allocates nothing.
    Body& Know(Collider& c) {
        Body& b = BodyFor(c.object());
        if (std::find(b.colliders.begin(), b.colliders.end(), &c) == b.colliders.end())
            b.colliders.push_back(&c);
        MarkDirty(b);
        return b;
    }
    // Switched on: whatever way the object came since it was off is a jump, not a path.
    void Attach(Collider& c) { Know(c).teleport = true; }
    void Detach(Collider& c, bool forget) {
        Body* b = Find(c.object());
        if (!b) return;
        b->endContacts = true;
        MarkDirty(*b);
        if (!forget) return;
        std::erase(b->colliders, &c);
        for (Part* p : {&b->solid, &b->trigger})
            for (Collider*& x : p->colliders)
                if (x == &c) x = nullptr;
        ForgetIfEmpty(*b);
    }
    Body& Know(Rigidbody& r) {
        Body& b = BodyFor(r.object());
        if (std::find(b.rigidbodies.begin(), b.rigidbodies.end(), &r) == b.rigidbodies.end())
            b.rigidbodies.push_back(&r);
        MarkDirty(b);
        return b;
    }
    void Attach(Rigidbody& r) { Know(r).teleport = true; }
    void Detach(Rigidbody& r, bool forget) {
        Body* b = Find(r.object());
        if (!b) return;
        ++jointEpoch;
        MarkDirty(*b);
        if (!forget) return;
        std::erase(b->rigidbodies, &r);
        ForgetIfEmpty(*b);
    }
    void Attach(CharacterJoint& j) {
        ++jointEpoch;
        for (auto& x : joints)
            if (x->joint == &j) return;
        auto rec = std::make_unique<Joint>();
        rec->joint = &j;
        joints.push_back(std::move(rec));
    }
    void Forget(CharacterJoint& j) {
        ++jointEpoch;
        for (auto& x : joints)
            if (x->joint == &j) RemoveConstraint(*x);
        std::erase_if(joints, [&j](const std::unique_ptr<Joint>& x) { return x->joint == &j; });
    }

    // ---- Building ----

    static btTransform PoseOf(const SceneObject& o) {
        const Transform& t = o.transform();
        return btTransform(Bt(t.Rotation()), Bt(t.Position()));
    }

    // A bad value met while building: which field of which object, and what was done instead.
    static void Error(const Body& b, const std::string& field, const std::string& problem) {
        Log::Error(field + " on \"" + b.object->Path() + "\" " + problem);
    }

    // Makes one collider's shape at the object's scale. `inner` is its thinnest half-extent,
    // `bound` the radius of a ball around it.
    std::unique_ptr<btCollisionShape> MakeShape(const Body& b, const ShapeKey& k,
                                                const glm::vec3& scale, float& inner,
                                                float& bound) {
        switch (k.shape) {
            case ColliderShape::Box: {
                if (k.dims.x < 0 || k.dims.y < 0 || k.dims.z < 0)
                    Error(b, "BoxCollider.size", "must not be negative; its magnitude is used");
                glm::vec3 half = glm::max(glm::abs(k.dims * scale) * 0.5f, glm::vec3(1e-3f));
                auto box = std::make_unique<btBoxShape>(Bt(half));
                const float minHalf = std::min({half.x, half.y, half.z});
                // The default margin would eat a thin box from the inside.
                box->setMargin(std::min(0.04f, minHalf * 0.5f));
                inner = minHalf;
                bound = glm::length(half);
                return box;
            }
            case ColliderShape::Sphere: {
                if (k.dims.x <= 0) Error(b, "SphereCollider.radius", "must be above 0");
                const float r = std::max(std::abs(k.dims.x) * Largest(scale), 1e-3f);
                inner = bound = r;
                return std::make_unique<btSphereShape>(r);
            }
            case ColliderShape::Capsule: {
                if (k.direction < 0 || k.direction > 2)
                    Error(
                        b, "CapsuleCollider.direction",
                        "must be 0, 1 or 2 (it is " + std::to_string(k.direction) + "); 1 is used");
                if (k.dims.x <= 0) Error(b, "CapsuleCollider.radius", "must be above 0");
                const CapsuleAxis ax = AxisOf(k.direction, scale);
                const float r = std::max(std::abs(k.dims.x) * ax.radiusScale, 1e-3f);
                const float h = std::abs(k.dims.y) * ax.heightScale;
                const float cylinder = std::max(0.0f, h - 2 * r);
                inner = r;
                bound = r + cylinder * 0.5f;
                if (ax.axis == 0) return std::make_unique<btCapsuleShapeX>(r, cylinder);
                if (ax.axis == 2) return std::make_unique<btCapsuleShapeZ>(r, cylinder);
                return std::make_unique<btCapsuleShape>(r, cylinder);
            }
        }
        return nullptr;
    }

    // Builds the shapes of a part from `keys`; returns the shape the part's object uses.
    btCollisionShape* BuildShapes(const Body& b, Part& p, const std::vector<ShapeKey>& keys,
                                  const glm::vec3& scale) {
        p.shapes.clear();
        p.colliders.clear();
        p.built = keys;
        p.builtScale = scale;
        p.offset = btTransform::getIdentity();
        p.sphere = keys.size() == 1 && keys[0].shape == ColliderShape::Sphere;
        p.innerRadius = std::numeric_limits<float>::max();
        p.sweepRadius = 0;
        p.layers = p.mask = 0;
        for (const ShapeKey& k : keys) {
            if (k.layer < 0 || k.layer >= kCollisionLayers)
                Error(b, "Collider.layer",
                      "must be 0 to " + std::to_string(kCollisionLayers - 1) + " (it is " +
                          std::to_string(k.layer) + "); 0 is used");
            p.layers |= LayerBit(k.layer);
            p.mask |= k.mask;
        }
        if (keys.empty()) {
            p.innerRadius = 0;
            return &emptyShape;
        }
        std::unique_ptr<btCompoundShape> compound;
        if (keys.size() > 1) compound = std::make_unique<btCompoundShape>(false, int(keys.size()));
        for (const ShapeKey& k : keys) {
            float inner = 0, bound = 0;
            auto shape = MakeShape(b, k, scale, inner, bound);
            const btVector3 at = Bt(k.center * scale);
            p.innerRadius = std::min(p.innerRadius, inner);
            p.sweepRadius = std::max(p.sweepRadius, bound + (compound ? at.length() : 0.0f));
            p.colliders.push_back(k.collider);
            if (compound)
                compound->addChildShape(btTransform(btQuaternion::getIdentity(), at), shape.get());
            else
                p.offset = btTransform(btQuaternion::getIdentity(), at);
            p.shapes.push_back(std::move(shape));
        }
        if (!compound) return p.shapes.front().get();
        btCollisionShape* root = compound.get();
        p.shapes.push_back(std::move(compound));
        return root;
    }

    BodyParams ParamsOf(const Body& b, bool wantSolid) const {
        BodyParams p;
        Rigidbody* r = b.ActiveRigidbody();
        if (!wantSolid) return p;
        if (!r) {
            p.mode = b.moved ? Mode::Kinematic : Mode::Static;
            return p;
        }
        p.mode = r->isKinematic ? Mode::Kinematic : Mode::Dynamic;
        if (p.mode != Mode::Dynamic) return p;
        p.mass = r->mass;
        p.drag = r->drag;
        p.angularDrag = r->angularDrag;
        p.useGravity = r->useGravity;
        p.constraints = static_cast<int32_t>(r->constraints);
        return p;
    }

    void Wanted(Body& b, std::vector<ShapeKey>& solidKeys, std::vector<ShapeKey>& triggerKeys) {
        solidKeys.clear();
        triggerKeys.clear();
        for (Collider* c : b.colliders)
            if (c->ActiveAndEnabled())
                (c->isTrigger ? triggerKeys : solidKeys).push_back(KeyOf(*c));
    }

    btRigidBody* SolidBody(Body& b) { return static_cast<btRigidBody*>(b.solid.object.get()); }

    // Takes a part out of the simulation (or out of the queries), keeping its shapes for reuse.
    void Park(Body& b, bool trigger) {
        Part& p = b.PartOf(trigger);
        if (!p.active) return;
        p.active = false;
        if (!trigger) {
            TearJoints(b);
            sim.removeRigidBody(SolidBody(b));
        }
        if (!b.solid.active && !b.trigger.active) RemoveLive(b);
    }

    void Unpark(Body& b, bool trigger) {
        Part& p = b.PartOf(trigger);
        if (p.active) return;
        p.active = true;
        const btTransform pose = PoseOf(*b.object) * p.offset;
        p.object->setWorldTransform(pose);
        p.object->setInterpolationWorldTransform(pose);
        p.stepPose = pose;
        b.pos = b.object->transform().Position();
        b.rot = b.object->transform().Rotation();
        b.poseVersion = b.object->transform().Version();
        if (!trigger) AddSolid(b);
        AddLive(b);
    }

    void AddLive(Body& b) {
        if (b.liveIndex >= 0) return;
        b.liveIndex = int(live.size());
        live.push_back(&b);
    }
    void RemoveLive(Body& b) {
        if (b.liveIndex < 0) return;
        Body* last = live.back();
        live[std::size_t(b.liveIndex)] = last;
        last->liveIndex = b.liveIndex;
        live.pop_back();
        b.liveIndex = -1;
    }

    void DestroyPart(Body& b, bool trigger) {
        Park(b, trigger);
        Part& p = b.PartOf(trigger);
        p.object.reset();
        p.shapes.clear();
        p.colliders.clear();
        p.built.clear();
    }

    // Puts the solid body into the simulation with the mode and mass of b.params.
    void AddSolid(Body& b) {
        btRigidBody* body = SolidBody(b);
        const BodyParams& p = b.params;
        const bool hasShape = !b.solid.built.empty();
        int flags = body->getCollisionFlags() &
                    ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
        btVector3 inertia(0, 0, 0);
        float mass = 0;
        if (p.mode == Mode::Dynamic) {
            mass = p.mass;
            if (!(mass > 0)) {
                Error(b, "Rigidbody.mass",
                      "must be above 0 (it is " + std::to_string(mass) + "); 1 is used");
                mass = 1;
            }
            if (hasShape)
                body->getCollisionShape()->calculateLocalInertia(mass, inertia);
            else
                inertia = btVector3(1, 1, 1) * (0.1f * mass);  // a ball of half a unit
        } else {
            flags |= p.mode == Mode::Kinematic ? btCollisionObject::CF_KINEMATIC_OBJECT
                                               : btCollisionObject::CF_STATIC_OBJECT;
        }
        body->setCollisionFlags(flags);
        body->setMassProps(mass, inertia);
        body->updateInertiaTensor();
        const auto clamp01 = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
        body->setDamping(clamp01(p.drag), clamp01(p.angularDrag));
        if (p.constraints & ~63)
            Error(b, "Rigidbody.constraints",
                  "holds flags above 63 (it is " + std::to_string(p.constraints) +
                      "); they are ignored");
        const int c = p.mode == Mode::Dynamic ? p.constraints : 0;
        body->setLinearFactor(
            btVector3(c & 1 ? 0.0f : 1.0f, c & 2 ? 0.0f : 1.0f, c & 4 ? 0.0f : 1.0f));
        body->setAngularFactor(
            btVector3(c & 8 ? 0.0f : 1.0f, c & 16 ? 0.0f : 1.0f, c & 32 ? 0.0f : 1.0f));
        if (p.mode == Mode::Dynamic && !p.useGravity) {
            body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body->setGravity(btVector3(0, 0, 0));
        } else {
            body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        }
        const bool ccd = p.mode == Mode::Dynamic && hasShape;
        body->setCcdMotionThreshold(ccd ? b.solid.innerRadius * 0.5f : 0.0f);
        body->setCcdSweptSphereRadius(ccd ? b.solid.innerRadius * 0.5f : 0.0f);
        Rigidbody* r = b.ActiveRigidbody();
        if (p.mode == Mode::Dynamic && r) {
            body->setLinearVelocity(Bt(r->velocity));
            body->setAngularVelocity(Bt(r->angularVelocity));
        } else {
            body->setLinearVelocity(btVector3(0, 0, 0));
            body->setAngularVelocity(btVector3(0, 0, 0));
        }
        if (r) {
            b.syncedVelocity = r->velocity;
            b.syncedAngular = r->angularVelocity;
        }
        body->forceActivationState(p.mode == Mode::Kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
        body->setDeactivationTime(0);
        const int group = !hasShape                 ? kNoShapeGroup
                          : p.mode == Mode::Dynamic ? kDynamicGroup
                                                    : kStaticGroup;
        const int mask = !hasShape ? 0 : p.mode == Mode::Dynamic ? kSolidGroups : kDynamicGroup;
        sim.addRigidBody(body, group, mask);
    }

    // Makes a part's object and shapes anew unless they were built from `keys` at `scale`.
    void Build(Body& b, bool trigger, const std::vector<ShapeKey>& keys, const glm::vec3& scale) {
        Part& p = b.PartOf(trigger);
        if (p.object && keys == p.built && scale == p.builtScale) return;
        DestroyPart(b, trigger);
        btCollisionShape* shape = BuildShapes(b, p, keys, scale);
        if (trigger) {
            auto obj = std::make_unique<btCollisionObject>();
            obj->setCollisionShape(shape);
            obj->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
            p.object = std::move(obj);
        } else {
            btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape);
            p.object = std::make_unique<btRigidBody>(info);
        }
        p.object->setUserPointer(&b);
        p.object->setUserIndex(trigger ? 1 : 0);
        ++p.generation;
    }

    // An object that is off builds the parts its enabled colliders will want when it comes on,
    // once, and keeps them out of the simulation.
    void Prepare(Body& b, std::vector<ShapeKey>& solidKeys, std::vector<ShapeKey>& triggerKeys) {
        solidKeys.clear();
        triggerKeys.clear();
        for (Collider* c : b.colliders)
            if (c->Enabled()) (c->isTrigger ? triggerKeys : solidKeys).push_back(KeyOf(*c));
        const glm::vec3 scale = b.object->transform().LossyScale();
        if (!b.solid.object && !solidKeys.empty()) Build(b, false, solidKeys, scale);
        if (!b.trigger.object && !triggerKeys.empty()) Build(b, true, triggerKeys, scale);
    }

    // Brings a body in line with its colliders, its Rigidbody and its object's state.
    void Refresh(Body& b, std::vector<ShapeKey>& solidKeys, std::vector<ShapeKey>& triggerKeys) {
        b.dirty = false;
        // Only a body with a Rigidbody can hold a joint (rounds and zones cannot).
        if (!b.rigidbodies.empty()) ++jointEpoch;
        const bool on = b.alive && b.object->ActiveInHierarchy() && !b.orphan;
        if (on)
            Wanted(b, solidKeys, triggerKeys);
        else
            solidKeys.clear(), triggerKeys.clear();
        const glm::vec3 scale = on ? b.object->transform().LossyScale() : b.solid.builtScale;
        const bool wantSolid = on && (!solidKeys.empty() || b.ActiveRigidbody());
        const bool wantTrigger = !triggerKeys.empty();
        if (b.endContacts) {
            DropPairs(b);
            b.endContacts = false;
        }

        if (!wantSolid) {
            Park(b, false);
        } else {
            const BodyParams params = ParamsOf(b, true);
            const uint32_t generation = b.solid.generation;
            Build(b, false, solidKeys, scale);
            if (b.solid.generation == generation && params != b.params && b.solid.active) {
                // A new mode or mass: out of the simulation and back, joints kept.
                sim.removeRigidBody(SolidBody(b));
                b.params = params;
                AddSolid(b);
            }
            b.params = params;
            Unpark(b, false);
        }

        if (!wantTrigger) {
            Park(b, true);
        } else {
            Build(b, true, triggerKeys, scale);
            Unpark(b, true);
        }
        if (!on && b.alive && !b.orphan) Prepare(b, solidKeys, triggerKeys);
    }

    // Whether a live body's colliders, Rigidbody or scale changed since it was built.
    // Checked every step for every live body, so it builds nothing: each enabled collider is
    // held against what its part was built from, in the same order Wanted lists them.
    bool Changed(Body& b) {
        if (!b.alive) return true;
        std::size_t solids = 0, triggers = 0;
        bool differs = false;
        for (Collider* c : b.colliders) {
            if (!c->ActiveAndEnabled()) continue;
            Part& p = b.PartOf(c->isTrigger);
            std::size_t& i = c->isTrigger ? triggers : solids;
            if (p.active && (i >= p.built.size() || !(KeyOf(*c) == p.built[i]))) differs = true;
            ++i;
        }
        const bool wantSolid = solids > 0 || b.ActiveRigidbody();
        if (wantSolid != b.solid.active || (triggers == 0) == b.trigger.active) return true;
        if (differs) return true;
        if (b.solid.active && solids != b.solid.built.size()) return true;
        if (b.trigger.active && triggers != b.trigger.built.size()) return true;
        const glm::vec3 scale = b.object->transform().LossyScale();
        if (scale != (b.solid.active ? b.solid.builtScale : b.trigger.builtScale)) return true;
        return wantSolid && ParamsOf(b, true) != b.params;
    }

    // ---- Joints ----

    void RemoveConstraint(Joint& j) {
        if (!j.constraint) return;
        if (j.inSim) sim.removeConstraint(j.constraint.get());
        j.inSim = false;
        j.constraint.reset();
    }
    void TearJoints(Body& b) {
        for (auto& j : joints)
            if (j->a == &b || j->b == &b) RemoveConstraint(*j);
    }

    // Whether a joint's own fields changed since the joints were last looked at.
    bool JointFieldsChanged() const {
        for (const auto& j : joints)
            if (j->joint->connectedBody.get() != j->seenOther ||
                j->joint->enableCollision != j->seenCollide)
                return true;
        return false;
    }

    void SyncJoints() {
        if (jointsSynced == jointEpoch + bodyEpoch && !JointFieldsChanged()) return;
        jointsSynced = jointEpoch + bodyEpoch;
        for (auto& jp : joints) {
            Joint& j = *jp;
            CharacterJoint& cj = *j.joint;
            Rigidbody* other = cj.connectedBody.get();
            j.seenCollide = cj.enableCollision;
            if (j.epoch != bodyEpoch || j.seenOther != other) {
                j.foundA = Find(cj.object());
                j.foundB = other ? Find(other->object()) : nullptr;
                j.seenOther = other;
                j.epoch = bodyEpoch;
            }
            Body* a = cj.ActiveAndEnabled() ? j.foundA : nullptr;
            Body* b = a && other && other->ActiveAndEnabled() ? j.foundB : nullptr;
            const bool ok = a && b && a != b && a->solid.active && b->solid.active &&
                            a->ActiveRigidbody() && b->ActiveRigidbody();
            if (j.constraint && (!ok || a != j.a || b != j.b || a->solid.generation != j.genA ||
                                 b->solid.generation != j.genB || cj.enableCollision != j.collide))
                RemoveConstraint(j);
            if (!ok) {
                if (cj.ActiveAndEnabled() && !j.warned) {
                    j.warned = true;
                    if (!cj.object().Get<Rigidbody>())
                        Log::Error("CharacterJoint on \"" + cj.object().Path() +
                                   "\" needs a Rigidbody on its own object");
                    else if (!cj.connectedBody)
                        Log::Error("CharacterJoint.connectedBody on \"" + cj.object().Path() +
                                   "\" is empty");
                }
                continue;
            }
            j.warned = false;
            const bool needed = a->params.mode == Mode::Dynamic || b->params.mode == Mode::Dynamic;
            if (j.constraint) {
                if (needed != j.inSim) {
                    if (needed)
                        sim.addConstraint(j.constraint.get(), !j.collide);
                    else
                        sim.removeConstraint(j.constraint.get());
                    j.inSim = needed;
                }
                continue;
            }
            btRigidBody* ra = SolidBody(*a);
            btRigidBody* rb = SolidBody(*b);
            const btVector3 at = Bt(cj.transform().TransformPoint(cj.anchor));
            j.constraint = std::make_unique<btPoint2PointConstraint>(
                *ra, *rb, ra->getWorldTransform().inverse() * at,
                rb->getWorldTransform().inverse() * at);
            j.a = a;
            j.b = b;
            j.genA = a->solid.generation;
            j.genB = b->solid.generation;
            j.collide = cj.enableCollision;
            j.inSim = needed;
            if (needed) sim.addConstraint(j.constraint.get(), !cj.enableCollision);
        }
    }

    // ---- Contacts bookkeeping ----

    void DropPairs(Body& b) {
        std::erase_if(prevTriggers,
                      [&b](const TriggerPair& p) { return p.trigger == &b || p.other == &b; });
        const uint32_t s = PartId(b, false);
        std::erase_if(prevSolids,
                      [s](uint64_t k) { return uint32_t(k >> 32) == s || uint32_t(k) == s; });
    }

    // Whether a body's contacts of one kind may still be reported.
    static bool Live(const Body& b, bool trigger) {
        if (!b.alive || !b.object->ActiveInHierarchy() || b.endContacts) return false;
        for (const SceneObject* o = b.object; o; o = o->Parent())
            if (o->PendingDestroy()) return false;
        for (Collider* c : b.PartOf(trigger).colliders)
            if (c && c->isTrigger == trigger && c->ActiveAndEnabled()) return true;
        return false;
    }

    bool Movable(const Body& b) const { return b.moved || b.ActiveRigidbody() != nullptr; }

    // ---- Synchronisation ----

    std::vector<ShapeKey> solidScratch, triggerScratch;
    static constexpr std::size_t kPollAhead = 4;  // bodies asked for ahead of the one polled

    // Brings the simulation in line with the scene before a step: bodies made, rebuilt,
    // switched, parked or freed, joints made or removed, and the poses of what transforms drive
    // pushed in. A ray cast between steps needs only what was switched on or off, and the poses.
    void Sync(bool step) {
        if (step)
            for (std::size_t i = 0; i < live.size(); ++i) {
                // The poll waits on memory, one body after another: ask for a body some places
                // ahead, and, once it has come, for what its check reads next.
                if (i + 2 * kPollAhead < live.size()) __builtin_prefetch(live[i + 2 * kPollAhead]);
                if (i + kPollAhead < live.size()) {
                    const Body& ahead = *live[i + kPollAhead];
                    if (!ahead.colliders.empty()) __builtin_prefetch(ahead.colliders.front());
                    if (!ahead.rigidbodies.empty()) __builtin_prefetch(ahead.rigidbodies.front());
                    __builtin_prefetch(ahead.object);
                }
                if (!live[i]->dirty && Changed(*live[i])) MarkDirty(*live[i]);
            }
        for (std::size_t i = 0; i < dirty.size(); ++i)
            Refresh(*dirty[i], solidScratch, triggerScratch);
        dirty.clear();
        if (step) {
            FreeOrphans();
            SyncJoints();
        }
        PushPoses();
    }

    void FreeOrphans() {
        // Most steps forget nothing: no walk over every body for them.
        if (orphans == 0) return;
        orphans = 0;
        bool any = false;
        for (auto& b : bodies) {
            if (!b->orphan) continue;
            any = true;
            DestroyPart(*b, false);
            DestroyPart(*b, true);
            DropPairs(*b);
            TearJoints(*b);
            for (auto& j : joints)
                if (j->a == b.get() || j->b == b.get()) j->a = j->b = nullptr;
        }
        if (any) std::erase_if(bodies, [](const std::unique_ptr<Body>& b) { return b->orphan; });
    }

    void PushPoses() {
        for (Body* b : live) {
            if (!b->solid.active) continue;
            const Transform& t = b->object->transform();
            // Most solids stand still (a held ragdoll's limbs): their transform says so.
            if (t.Version() == b->poseVersion && !b->teleport) continue;
            const glm::vec3 pos = t.Position();
            const glm::quat rot = t.Rotation();
            b->poseVersion = t.Version();
            const bool moved = pos != b->pos || rot != b->rot;
            if (!moved && !b->teleport) continue;
            b->pos = pos;
            b->rot = rot;
            btRigidBody* body = SolidBody(*b);
            const btTransform pose = btTransform(Bt(rot), Bt(pos)) * b->solid.offset;
            body->setWorldTransform(pose);
            if (b->teleport || b->params.mode == Mode::Dynamic)
                body->setInterpolationWorldTransform(pose);
            if (b->params.mode == Mode::Dynamic) body->activate(true);
            if (moved && !b->moved) {
                b->moved = true;
                if (b->params.mode == Mode::Static) {
                    // A static object that moves is kinematic from now on: it wakes what it
                    // touches and gives contacts its velocity.
                    sim.removeRigidBody(body);
                    b->params.mode = Mode::Kinematic;
                    AddSolid(*b);
                    ++jointEpoch;
                }
            }
            sim.updateSingleAabb(body);
        }
    }

    // Velocities written by game code, forces and impulses: for the step about to run.
    void ApplyInputs() {
        for (Body* b : live) {
            Rigidbody* r = b->ActiveRigidbody();
            for (Rigidbody* x : b->rigidbodies)
                if (x != r) x->force_ = x->impulse_ = x->angularImpulse_ = glm::vec3(0);
            if (!b->solid.active || !r) continue;
            btRigidBody* body = SolidBody(*b);
            if (b->params.mode == Mode::Dynamic) {
                bool wake = false;
                if (r->velocity != b->syncedVelocity) {
                    body->setLinearVelocity(Bt(r->velocity));
                    wake = true;
                }
                if (r->angularVelocity != b->syncedAngular) {
                    body->setAngularVelocity(Bt(r->angularVelocity));
                    wake = true;
                }
                if (r->force_ != glm::vec3(0)) body->applyCentralForce(Bt(r->force_)), wake = true;
                if (r->impulse_ != glm::vec3(0))
                    body->applyCentralImpulse(Bt(r->impulse_)), wake = true;
                if (r->angularImpulse_ != glm::vec3(0))
                    body->applyTorqueImpulse(Bt(r->angularImpulse_)), wake = true;
                if (wake) body->activate(true);
                b->preVelocity = Glm(body->getLinearVelocity());
            }
            r->force_ = r->impulse_ = r->angularImpulse_ = glm::vec3(0);
        }
    }

    static int DepthOf(const SceneObject& o) {
        int d = 0;
        for (const SceneObject* p = o.Parent(); p; p = p->Parent()) ++d;
        return d;
    }

    // Dynamic bodies move their objects: parents first, since a parent's move carries its
    // children along.
    void PullPoses() {
        pull.clear();
        for (Body* b : live) {
            if (!b->solid.active) continue;
            btRigidBody* body = SolidBody(*b);
            if (b->params.mode == Mode::Dynamic) {
                b->depth = DepthOf(*b->object);
                pull.push_back(b);
            } else if (b->params.mode == Mode::Kinematic) {
                b->preVelocity = Glm(body->getLinearVelocity());
                if (Rigidbody* r = b->ActiveRigidbody()) {
                    r->velocity = b->syncedVelocity = b->preVelocity;
                    r->angularVelocity = b->syncedAngular = Glm(body->getAngularVelocity());
                }
            } else {
                b->preVelocity = glm::vec3(0);
            }
        }
        std::sort(pull.begin(), pull.end(), [](const Body* x, const Body* y) {
            return x->depth != y->depth ? x->depth < y->depth : x->id < y->id;
        });
        for (Body* b : pull) {
            const btTransform pose = SolidBody(*b)->getWorldTransform() * b->solid.offset.inverse();
            Transform& t = b->object->transform();
            t.SetPosition(Glm(pose.getOrigin()));
            t.SetRotation(Glm(pose.getRotation()));
        }
        for (Body* b : pull) {
            btRigidBody* body = SolidBody(*b);
            const Transform& t = b->object->transform();
            b->pos = t.Position();
            b->rot = t.Rotation();
            b->poseVersion = t.Version();
            if (Rigidbody* r = b->ActiveRigidbody()) {
                r->velocity = b->syncedVelocity = Glm(body->getLinearVelocity());
                r->angularVelocity = b->syncedAngular = Glm(body->getAngularVelocity());
            }
            // The broadphase box still lies where the step began; triggers query it next.
            sim.updateSingleAabb(body);
        }
    }

    // ---- Contacts ----

    // Solid pairs touching after the step, one per pair, from the simulation's own contacts.
    void ScanManifolds() {
        solids.clear();
        const int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            auto* a = static_cast<Body*>(m->getBody0()->getUserPointer());
            auto* b = static_cast<Body*>(m->getBody1()->getUserPointer());
            if (!a || !b || a == b) continue;
            int best = -1;
            float depth = kTouchSlop;
            for (int k = 0; k < m->getNumContacts(); ++k)
                if (m->getContactPoint(k).getDistance() <= depth) {
                    depth = m->getContactPoint(k).getDistance();
                    best = k;
                }
            if (best < 0) continue;
            const btManifoldPoint& cp = m->getContactPoint(best);
            // Halfway between the two surfaces: on first touch they overlap by up to a step's
            // travel.
            const glm::vec3 at = Glm((cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * 0.5f);
            SolidPair s{0, a, b, at, Glm(cp.m_normalWorldOnB), depth};
            if (b->id < a->id) {
                std::swap(s.a, s.b);
                s.normal = -s.normal;
            }
            s.key = Key(PartId(*s.a, false), PartId(*s.b, false));
            solids.push_back(s);
        }
        std::sort(solids.begin(), solids.end(), [](const SolidPair& x, const SolidPair& y) {
            return x.key != y.key ? x.key < y.key : x.depth < y.depth;
        });
        // Compound shapes give a pair one manifold per child: keep the deepest.
        solids.erase(
            std::unique(solids.begin(), solids.end(),
                        [](const SolidPair& x, const SolidPair& y) { return x.key == y.key; }),
            solids.end());
    }

    void ReportCollisions() {
        for (const SolidPair& s : solids) {
            if (std::binary_search(prevSolids.begin(), prevSolids.end(), s.key)) continue;
            Event e{Event::Kind::Collision, s.a, s.b, s.a->id, s.b->id, 0};
            e.point = s.point;
            e.normal = s.normal;
            e.relativeVelocity = s.a->preVelocity - s.b->preVelocity;
            events.push_back(e);
        }
        prevSolids.clear();
        for (const SolidPair& s : solids) prevSolids.push_back(s.key);
    }

    struct Gather : btDbvt::ICollide {
        std::vector<btCollisionObject*>* out = nullptr;
        void Process(const btDbvtNode* n) override {
            auto* proxy = static_cast<btBroadphaseProxy*>(n->data);
            if (proxy->m_collisionFilterGroup & kSolidGroups)
                out->push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
        }
    };

    struct Touch : btCollisionWorld::ContactResultCallback {
        const btCollisionObject* query = nullptr;
        btVector3 from{0, 0, 0}, along{0, 0, 0};  // path start and unit direction
        float length = 0;
        bool touched = false;
        float param = 1;
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                                 const btCollisionObjectWrapper*, int, int) override {
            if (cp.getDistance() > 0) return 0;
            touched = true;
            if (length > 0) {
                const btVector3 p = w0->getCollisionObject() == query ? cp.getPositionWorldOnA()
                                                                      : cp.getPositionWorldOnB();
                param =
                    std::min(param, std::clamp(float((p - from).dot(along)) / length, 0.0f, 1.0f));
            } else {
                param = 0;
            }
            return 0;
        }
    };

    bool Touching(btCollisionObject* a, btCollisionObject* b) {
        Touch t;
        t.query = a;
        sim.contactPairTest(a, b, t);
        return t.touched;
    }

    void QueryTrigger(Body& b) {
        Part& p = b.trigger;
        btCollisionObject* self = p.object.get();
        const btTransform end = PoseOf(*b.object) * p.offset;
        self->setWorldTransform(end);
        if (!(p.stepPose == end)) b.moved = true;
        if (b.teleport) p.stepPose = end;
        const btVector3 p0 = p.stepPose.getOrigin(), p1 = end.getOrigin();
        p.stepPose = end;
        const btVector3 d = p1 - p0;
        const float length = d.length();

        // A sphere sweeps exactly; another shape sweeps as its bounding sphere, and only when
        // it moved far enough to skip something.
        const bool sweep = length > 1e-5f && (p.sphere || length > p.innerRadius);
        btCapsuleShape capsule(p.sweepRadius, sweep ? length : 0.0f);
        btCollisionObject path;
        btCollisionObject* query = self;
        Touch probe;
        if (sweep) {
            btVector3 axis = d / length;
            if (axis.y() < 0) axis = -axis;  // a capsule is the same either way up
            const btQuaternion turn = shortestArcQuat(btVector3(0, 1, 0), axis);
            path.setCollisionShape(&capsule);
            path.setWorldTransform(btTransform(turn, (p0 + p1) * 0.5f));
            query = &path;
            probe.from = p0;
            probe.along = d / length;
            probe.length = length;
        }
        btVector3 lo, hi;
        query->getCollisionShape()->getAabb(query->getWorldTransform(), lo, hi);
        candidates.clear();
        Gather gather;
        gather.out = &candidates;
        const btDbvtVolume box = btDbvtVolume::FromMM(lo, hi);
        for (btDbvt& set : broadphase.m_sets)
            set.collideTVNoStackAlloc(set.m_root, box, nodeStack, gather);

        for (btCollisionObject* other : candidates) {
            auto* ob = static_cast<Body*>(other->getUserPointer());
            if (!ob || ob == &b || ob->object == b.object) continue;
            if (!Movable(b) && !Movable(*ob)) continue;
            if (!p.Meets(ob->solid)) continue;
            Touch t = probe;
            t.query = query;
            sim.contactPairTest(query, other, t);
            if (!t.touched) continue;
            const bool atEnd = query == self || Touching(self, other);
            found.push_back({Key(PartId(b, true), PartId(*ob, false)), &b, ob,
                             query == self ? 0.0f : t.param, atEnd});
        }
    }

    void CollectTriggerContacts() {
        found.clear();
        for (Body* b : live)
            if (b->trigger.active) QueryTrigger(*b);
        for (Body* b : live) b->teleport = false;
        const auto byKey = [](const TriggerPair& x, const TriggerPair& y) { return x.key < y.key; };
        std::sort(found.begin(), found.end(), byKey);
        keptTriggers.clear();
        std::size_t j = 0;
        const std::size_t firstEvent = events.size();
        for (const TriggerPair& f : found) {
            while (j < prevTriggers.size() && prevTriggers[j].key < f.key) {
                const TriggerPair& gone = prevTriggers[j++];
                events.push_back({Event::Kind::TriggerExit, gone.trigger, gone.other,
                                  gone.trigger->id, gone.other->id, 2});
            }
            const bool before = j < prevTriggers.size() && prevTriggers[j].key == f.key;
            if (before) ++j;
            if (!before)
                events.push_back({Event::Kind::TriggerEnter, f.trigger, f.other, f.trigger->id,
                                  f.other->id, f.param});
            if (f.atEnd)
                keptTriggers.push_back(f);
            else
                events.push_back({Event::Kind::TriggerExit, f.trigger, f.other, f.trigger->id,
                                  f.other->id, f.param});
        }
        for (; j < prevTriggers.size(); ++j) {
            const TriggerPair& gone = prevTriggers[j];
            events.push_back({Event::Kind::TriggerExit, gone.trigger, gone.other, gone.trigger->id,
                              gone.other->id, 2});
        }
        prevTriggers.swap(keptTriggers);
        // A total order (one event per pair and kind), so a plain sort, which allocates nothing,
        // gives the one result.
        std::sort(events.begin() + std::ptrdiff_t(firstEvent), events.end(),
                  [](const Event& x, const Event& y) {
                      if (x.order0 != y.order0) return x.order0 < y.order0;
                      if (x.param != y.param) return x.param < y.param;
                      if (x.order1 != y.order1) return x.order1 < y.order1;
                      return x.kind < y.kind;
                  });
    }

    // Hands the step's contacts to both sides. A contact still goes to its second side when the
    // first side's hooks switched the first side off: it happened.
    void DispatchEvents() {
        for (std::size_t i = 0; i < events.size(); ++i) {
            const Event e = events[i];
            const bool trigger = e.kind != Event::Kind::Collision;
            if (!Live(*e.a, trigger) || !Live(*e.b, false)) continue;
            SceneObject& a = *e.a->object;
            SceneObject& b = *e.b->object;
            switch (e.kind) {
                case Event::Kind::TriggerEnter:
                    world.DispatchTriggerEnter(a, b);
                    if (Live(*e.b, false)) world.DispatchTriggerEnter(b, a);
                    break;
                case Event::Kind::TriggerExit:
                    world.DispatchTriggerExit(a, b);
                    if (Live(*e.b, false)) world.DispatchTriggerExit(b, a);
                    break;
                case Event::Kind::Collision:
                    world.DispatchCollision(a, {&b, e.point, e.normal, e.relativeVelocity});
                    if (Live(*e.b, false))
                        world.DispatchCollision(b, {&a, e.point, -e.normal, -e.relativeVelocity});
                    break;
            }
        }
        events.clear();
    }

    struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
        RayCallback(const btVector3& from, const btVector3& to, uint32_t layerMask)
            : ClosestRayResultCallback(from, to), mask(layerMask) {}
        uint32_t mask;
        int child = -1;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            if (!(proxy->m_collisionFilterGroup & kSolidGroups)) return false;
            const auto* b = static_cast<const Body*>(
                static_cast<btCollisionObject*>(proxy->m_clientObject)->getUserPointer());
            return !b || (b->solid.layers & mask);
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool worldNormal) override {
            // Only a nearer result arrives here; a compound's child index comes with it. A
            // child on a layer the mask leaves out is passed through.
            const int i = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            const auto* b = static_cast<const Body*>(r.m_collisionObject->getUserPointer());
            if (b && i >= 0 && std::size_t(i) < b->solid.built.size() &&
                !(LayerBit(b->solid.built[std::size_t(i)].layer) & mask))
                return m_closestHitFraction;
            child = i;
            return ClosestRayResultCallback::addSingleResult(r, worldNormal);
        }
    };

    bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                 RaycastHit& hit, int32_t layerMask) {
        Sync(false);
        const float len = glm::length(direction);
        if (!(len > 1e-12f) || !(maxDistance > 0)) return false;
        // Far enough for any level, near enough for single precision.
        const float reach = std::min(maxDistance, 1e5f);
        const btVector3 from = Bt(origin), to = Bt(origin + direction / len * reach);
        RayCallback cb(from, to, static_cast<uint32_t>(layerMask));
        sim.rayTest(from, to, cb);
        if (!cb.hasHit()) return false;
        auto* b = static_cast<Body*>(cb.m_collisionObject->getUserPointer());
        hit.point = Glm(cb.m_hitPointWorld);
        hit.normal = glm::normalize(Glm(cb.m_hitNormalWorld));
        hit.distance = reach * float(cb.m_closestHitFraction);
        hit.object = b->object;
        const auto& cs = b->solid.colliders;
        const std::size_t i =
            cb.child >= 0 && std::size_t(cb.child) < cs.size() ? std::size_t(cb.child) : 0;
        hit.collider = i < cs.size() ? cs[i] : nullptr;
        hit.rigidbody = b->ActiveRigidbody();
        return true;
    }

    void Step(float seconds) {
        Sync(true);
        ApplyInputs();
        sim.stepSimulation(seconds, 0);
        PullPoses();
        events.clear();
        // The trigger queries make and free contacts of their own: read the step's first.
        ScanManifolds();
        CollectTriggerContacts();
        ReportCollisions();
        DispatchEvents();
    }
};

// ---- The world's face ----

PhysicsWorld::PhysicsWorld(World& world) : impl_(std::make_unique<Impl>(world)) {}

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::Step(float seconds) {
    impl_->Step(seconds);
}

bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                           RaycastHit& hit, int32_t layerMask) {
    return impl_->Raycast(origin, direction, maxDistance, hit, layerMask);
}

glm::vec3 PhysicsWorld::Gravity() const {
    return Glm(impl_->sim.getGravity());
}

void PhysicsWorld::SetGravity(const glm::vec3& gravity) {
    impl_->sim.setGravity(Bt(gravity));
}

void PhysicsWorld::Teleport(SceneObject& object) {
    if (Impl::Body* b = impl_->Find(object)) b->teleport = true;
}

namespace Physics {

bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
             RaycastHit& hit, int32_t layerMask) {
    return World::Current().physics().Raycast(origin, direction, maxDistance, hit, layerMask);
}

bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
             int32_t layerMask) {
    RaycastHit hit;
    return Raycast(origin, direction, maxDistance, hit, layerMask);
}

}  // namespace Physics

// ---- Behaviours ----

void FieldCodec<CollisionLayer>::Load(const nlohmann::json& j, CollisionLayer& out,
                                      LoadContext& ctx) {
    int32_t v = 0;
    FieldCodec<int32_t>::Load(j, v, ctx);
    if (v < 0 || v >= kCollisionLayers)
        ctx.Fail("collision layer " + std::to_string(v) + " is not one of 0 to " +
                 std::to_string(kCollisionLayers - 1));
    out.index = v;
}

Collider::~Collider() {
    if (physics_) physics_->impl_->Detach(*this, true);
}

void Collider::Joined(World& world) {
    if (!physics_) physics_ = &world.physics();
    physics_->impl_->Know(*this);
}

void Collider::OnEnable() {
    if (!physics_) physics_ = &world().physics();
    physics_->impl_->Attach(*this);
}

void Collider::OnDisable() {
    if (physics_) physics_->impl_->Detach(*this, false);
}

Bounds BoxCollider::WorldBounds() const {
    const glm::mat4& m = transform().LocalToWorld();
    const glm::vec3 half = glm::abs(size) * 0.5f;
    glm::vec3 extents(0);
    for (int axis = 0; axis < 3; ++axis) extents += glm::abs(glm::vec3(m[axis])) * half[axis];
    return {glm::vec3(m * glm::vec4(center, 1)), extents};
}

Bounds SphereCollider::WorldBounds() const {
    const float r = std::abs(radius) * Largest(transform().LossyScale());
    return {transform().TransformPoint(center), glm::vec3(r)};
}

Bounds CapsuleCollider::WorldBounds() const {
    const CapsuleAxis ax = AxisOf(direction, transform().LossyScale());
    const float r = std::abs(radius) * ax.radiusScale;
    const float half = std::max(0.0f, std::abs(height) * ax.heightScale * 0.5f - r);
    glm::vec3 local(0);
    local[ax.axis] = 1;
    const glm::vec3 along = transform().Rotation() * local;
    return {transform().TransformPoint(center), glm::abs(along) * half + glm::vec3(r)};
}

Rigidbody::~Rigidbody() {
    if (physics_) physics_->impl_->Detach(*this, true);
}

void Rigidbody::Joined(World& world) {
    if (!physics_) physics_ = &world.physics();
    physics_->impl_->Know(*this);
}

void Rigidbody::OnEnable() {
    if (!physics_) physics_ = &world().physics();
    physics_->impl_->Attach(*this);
}

void Rigidbody::OnDisable() {
    if (physics_) physics_->impl_->Detach(*this, false);
}

void Rigidbody::AddForce(const glm::vec3& force) {
    force_ += force;
}

void Rigidbody::AddImpulse(const glm::vec3& impulse) {
    impulse_ += impulse;
}

void Rigidbody::AddAngularImpulse(const glm::vec3& impulse) {
    angularImpulse_ += impulse;
}

CharacterJoint::~CharacterJoint() {
    if (physics_) physics_->impl_->Forget(*this);
}

void CharacterJoint::OnEnable() {
    if (!physics_) physics_ = &world().physics();
    physics_->impl_->Attach(*this);
}

void CharacterJoint::OnDisable() {
    // Its constraint goes at the next step; the joints are looked at again for it.
    if (physics_) ++physics_->impl_->jointEpoch;
}

IC_REGISTER(BoxCollider, t) {
    DescribeCollider(t);
    t.Field("size", &BoxCollider::size);
}

IC_REGISTER(SphereCollider, t) {
    DescribeCollider(t);
    t.Field("radius", &SphereCollider::radius);
}

IC_REGISTER(CapsuleCollider, t) {
    DescribeCollider(t);
    t.Field("radius", &CapsuleCollider::radius);
    t.Field("height", &CapsuleCollider::height);
    t.Field("direction", &CapsuleCollider::direction);
}

IC_REGISTER(Rigidbody, t) {
    t.Field("mass", &Rigidbody::mass);
    t.Field("drag", &Rigidbody::drag);
    t.Field("angularDrag", &Rigidbody::angularDrag);
    t.Field("isKinematic", &Rigidbody::isKinematic);
    t.Field("useGravity", &Rigidbody::useGravity);
    t.Field("constraints", &Rigidbody::constraints);
    t.Field("velocity", &Rigidbody::velocity);
    t.Field("angularVelocity", &Rigidbody::angularVelocity);
}

IC_REGISTER(CharacterJoint, t) {
    t.Field("connectedBody", &CharacterJoint::connectedBody);
    t.Field("anchor", &CharacterJoint::anchor);
    t.Field("enableCollision", &CharacterJoint::enableCollision);
}

}  // namespace engine
