// Physics: colliders and bodies from scene data, bounds, gravity, forces, contacts and their order,
// fast triggers, ray casts, ragdoll joints and determinism.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/scene/log.h"
#include "engine/scene/registry.h"
#include "engine/scene/world.h"
#include "support/allocation_counter.h"
#include "support/world_fixture.h"

namespace {

using engine::BoxCollider;
using engine::CapsuleCollider;
using engine::CharacterJoint;
using engine::Rigidbody;
using engine::RigidbodyConstraints;
using engine::SceneObject;
using engine::SphereCollider;
using Lines = std::vector<std::string>;

// Records its object's contact hooks as "Self>Hook:Other" and runs an optional test action.
class PhContacts : public engine::Behaviour {
    IC_BEHAVIOUR(PhContacts)
public:
    // One list shared by all instances in whichever world they live, so the order of hooks across
    // different objects is kept. A null pointer turns recording off.
    static inline Lines* log = nullptr;
    // Set per object by a test; left empty, the hook is only recorded.
    std::function<void(const std::string& hook, SceneObject& other)> then;
    std::vector<engine::Collision> collisions;

    void OnTriggerEnter(SceneObject& other) override { Rec("Enter", other); }
    void OnTriggerExit(SceneObject& other) override { Rec("Exit", other); }
    void OnCollisionEnter(const engine::Collision& c) override {
        // Kept apart from the log, so each object has its own copies and a test can read point,
        // normal and velocity after the run.
        collisions.push_back(c);
        Rec("Collision", *c.other);
    }
    // Writes the log line before the action runs, so a hook that switches off or destroys objects
    // still shows up in the log ahead of what it causes.
    void Rec(const std::string& hook, SceneObject& other) {
        if (log) log->push_back(object().Name() + ">" + hook + ":" + other.Name());
        // Calls a copy, so the action may replace or clear `then` while it runs without destroying
        // the function being executed.
        if (auto f = then) f(hook, other);
    }
};

// Flies along its forward direction in Update, as a projectile does.
class PhMover : public engine::Behaviour {
    IC_BEHAVIOUR(PhMover)
public:
    float speed = 0;
    // Moves the transform directly, with no Rigidbody involved. The distance per frame is speed
    // times frame time: at 200 units/s and 1/60 s that is about 3.3 units, far more than the 0.3
    // thickness of the targets used below.
    void Update() override {
        transform().SetLocalPosition(transform().LocalPosition() +
                                     transform().Forward() * speed * world().time().DeltaTime());
    }
};

// Counts the trigger enters its object hears, without a log that would allocate.
class PhHits : public engine::Behaviour {
    IC_BEHAVIOUR(PhHits)
public:
    int enters = 0;
    void OnTriggerEnter(SceneObject&) override { ++enters; }
};

IC_REGISTER(PhHits, t) {
    (void)t;
}
IC_REGISTER(PhContacts, t) {
    (void)t;
}
IC_REGISTER(PhMover, t) {
    t.Field("speed", &PhMover::speed);
}

// Holds the shared hook log and the small builders the tests use. The usual course of a test is to
// make objects, add colliders and bodies, run steps, then compare the result of Take() with the
// expected lines.
class PhysicsTest : public testing_support::WorldTest {
protected:
    PhysicsTest() { PhContacts::log = &contacts; }
    // Runs before the base fixture and its world are torn down and before `contacts` is destroyed,
    // so no late hook can write through a dangling pointer.
    ~PhysicsTest() override { PhContacts::log = nullptr; }

    // Takes the world as a parameter for tests that build a fresh one per case. The position is
    // set in world space after parenting, so `pos` means the same with or without a parent.
    static SceneObject* Make(engine::World& w, const std::string& name, glm::vec3 pos,
                             SceneObject* parent = nullptr) {
        SceneObject* o = w.CreateObject(name, parent);
        o->transform().SetPosition(pos);
        o->AddBehaviour<PhContacts>();
        return o;
    }
    SceneObject* Make(const std::string& name, glm::vec3 pos, SceneObject* parent = nullptr) {
        return Make(world, name, pos, parent);
    }
    // `size` holds full edge lengths, not half extents: a box of height 1 centred at y = -0.5 has
    // its top at y = 0. The collider is returned so that a test can change further fields before
    // the next step.
    static BoxCollider* Box(SceneObject* o, glm::vec3 size, bool trigger = false) {
        auto* c = o->AddBehaviour<BoxCollider>();
        c->size = size;
        c->isTrigger = trigger;
        return c;
    }
    static SphereCollider* Sphere(SceneObject* o, float radius, bool trigger = false) {
        auto* c = o->AddBehaviour<SphereCollider>();
        c->radius = radius;
        c->isTrigger = trigger;
        return c;
    }
    // Leaves mass, drag and constraints at their defaults; tests that depend on those set them on
    // the returned body.
    static Rigidbody* Body(SceneObject* o, bool kinematic = false, bool gravity = true) {
        auto* r = o->AddBehaviour<Rigidbody>();
        r->isKinematic = kinematic;
        r->useGravity = gravity;
        return r;
    }
    // Frames of exactly one physics step each.
    void Steps(int n) {
        // The frame is as long as the fixed step. With the 0.02 s step that the expected values
        // below rely on, Steps(50) is one second.
        for (int i = 0; i < n; ++i) world.Frame(world.time().FixedDeltaTime());
    }
    // Thin targets on the Z axis, made in the order given, and a trigger shot at the origin that
    // has had its first step.
    SceneObject* TargetsAndShot(const std::vector<std::pair<std::string, float>>& targets) {
        // The order of the list is the order of creation, which lets a test separate creation
        // order from order along the path.
        for (const auto& [name, z] : targets) Box(Make(name, {0, 0, z}), {2, 2, 0.3f});
        SceneObject* shot = Make("Shot", {0, 0, 0});
        Sphere(shot, 0.1f, true);
        // Gives the shot a known starting place, so that the next change of position counts as a
        // path from the origin and is checked for targets along it.
        Steps(1);
        return shot;
    }
    // Hands out the lines gathered since the last call and leaves the list empty, so each
    // expectation covers only the steps just run. Swapping contents keeps `contacts` itself in
    // place, and the pointer in PhContacts::log stays valid.
    Lines Take() {
        Lines out;
        out.swap(contacts);
        return out;
    }
    // Counts messages at Error level only; warnings and plain messages do not matter to the tests
    // that expect zero.
    int Errors() const {
        int n = 0;
        for (const auto& l : capture.log) n += l.level == engine::LogLevel::Error;
        return n;
    }

    Lines contacts;
};

// The tolerance applies to each axis separately, not to the distance between the two points.
void ExpectNear(const glm::vec3& got, const glm::vec3& want, float tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

TEST_F(PhysicsTest, SceneDataSetsEveryFieldOfCollidersBodiesAndJoints) {
    // The data mixes given and omitted fields on purpose, so both parsing and defaults are
    // checked. Constraints are given as bit sums: 63 is all six bits set, and 18 is 16 + 2, one
    // position flag and one rotation flag.
    world.LoadSceneFromText("Ph", R"({"objects": [
        {"name": "Root", "position": [0, 2, 0], "behaviours": [
            {"type": "CapsuleCollider", "center": [0, 1, 0], "radius": 0.3, "height": 1.8,
             "direction": 2},
            {"type": "Rigidbody", "mass": 70, "isKinematic": true, "useGravity": false,
             "constraints": 63}],
         "children": [{"name": "Arm", "behaviours": [
            {"type": "BoxCollider", "center": [0.2, 0, 0], "size": [0.4, 0.1, 0.1],
             "isTrigger": true, "enabled": false},
            {"type": "SphereCollider", "radius": 0.2},
            {"type": "Rigidbody", "drag": 0.5, "angularDrag": 0.25, "velocity": [1, 2, 3],
             "angularVelocity": [0, 1, 0], "constraints": 18},
            {"type": "CharacterJoint", "connectedBody": "Root", "anchor": [-0.2, 0, 0],
             "enableCollision": true}]}]}]})",
                            engine::LoadSceneMode::Single);
    SceneObject* root = world.FindByPath("Root");
    SceneObject* arm = world.FindByPath("Root/Arm");
    // Stops the test here if either path is missing, because everything below dereferences both
    // objects.
    ASSERT_TRUE(root && arm);
    auto* cap = root->Get<CapsuleCollider>();
    EXPECT_EQ(cap->center, glm::vec3(0, 1, 0));
    EXPECT_FLOAT_EQ(cap->radius, 0.3f);
    EXPECT_FLOAT_EQ(cap->height, 1.8f);
    EXPECT_EQ(cap->direction, 2);
    // Not named in the data, so this is the default.
    EXPECT_FALSE(cap->isTrigger);
    auto* rootBody = root->Get<Rigidbody>();
    EXPECT_FLOAT_EQ(rootBody->mass, 70);
    EXPECT_TRUE(rootBody->isKinematic);
    EXPECT_FALSE(rootBody->useGravity);
    EXPECT_EQ(rootBody->constraints, RigidbodyConstraints::FreezeAll);

    auto* box = arm->Get<BoxCollider>();
    EXPECT_EQ(box->size, glm::vec3(0.4f, 0.1f, 0.1f));
    EXPECT_EQ(box->center, glm::vec3(0.2f, 0, 0));
    EXPECT_TRUE(box->isTrigger);
    EXPECT_FALSE(box->Enabled());
    EXPECT_FLOAT_EQ(arm->Get<SphereCollider>()->radius, 0.2f);
    auto* armBody = arm->Get<Rigidbody>();
    // Mass, isKinematic and useGravity are absent from the arm's data; these three lines pin down
    // the defaults 1, false and true.
    EXPECT_FLOAT_EQ(armBody->mass, 1);
    EXPECT_FALSE(armBody->isKinematic);
    EXPECT_TRUE(armBody->useGravity);
    EXPECT_FLOAT_EQ(armBody->drag, 0.5f);
    EXPECT_FLOAT_EQ(armBody->angularDrag, 0.25f);
    EXPECT_EQ(armBody->velocity, glm::vec3(1, 2, 3));
    EXPECT_EQ(armBody->angularVelocity, glm::vec3(0, 1, 0));
    EXPECT_EQ(armBody->constraints,
              RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotationY);
    auto* joint = arm->Get<CharacterJoint>();
    // The data names the body by its object, "Root"; after loading, the reference must lead to the
    // very Rigidbody on that object.
    EXPECT_EQ(joint->connectedBody.get(), rootBody);
    EXPECT_EQ(joint->anchor, glm::vec3(-0.2f, 0, 0));
    EXPECT_TRUE(joint->enableCollision);
    // Problems with values may be reported only once the objects are simulated, so the scene runs
    // a few steps before the errors are counted.
    Steps(5);
    EXPECT_EQ(Errors(), 0);
}

// Four objects carry one bad value each and stand 5 units apart, so they do not touch each other.
// The run must name each fault and still simulate everything with the replacement values.
TEST_F(PhysicsTest, BadValuesGiveOneErrorNamingFieldAndObjectAndTheRestRuns) {
    SceneObject* cap = Make("Cap", {0, 0, 0});
    cap->AddBehaviour<CapsuleCollider>()->direction = 5;
    SceneObject* crate = Make("Crate", {-5, 0, 0});
    Box(crate, {1, 1, 1})->layer = {40};
    SceneObject* heavy = Make("Heavy", {5, 0, 0});
    Sphere(heavy, 0.5f);
    Body(heavy)->mass = 0;
    SceneObject* loose = Make("Loose", {10, 0, 0});
    Sphere(loose, 0.5f);
    Body(loose);
    loose->AddBehaviour<CharacterJoint>();
    // Thirty steps rather than one: with the total of 4 errors checked below, a message repeated
    // on every step would fail the test.
    Steps(30);
    EXPECT_TRUE(capture.HasLog(
        "CapsuleCollider.direction on \"Cap\" must be 0, 1 or 2 (it is 5); 1 is used"));
    EXPECT_TRUE(
        capture.HasLog("Rigidbody.mass on \"Heavy\" must be above 0 (it is 0.000000); 1 is used"));
    EXPECT_TRUE(capture.HasLog("CharacterJoint.connectedBody on \"Loose\" is empty"));
    EXPECT_TRUE(
        capture.HasLog("Collider.layer on \"Crate\" must be 0 to 31 (it is 40); 0 is used"));
    // One error for each of the four bad values, and none besides.
    EXPECT_EQ(Errors(), 4);
    // The heavy body still falls, with the mass put in its place.
    EXPECT_LT(heavy->transform().Position().y, -1);
    // A capsule standing on Y, as direction 1 would make it: a ray from above meets its cap.
    engine::RaycastHit hit;
    ASSERT_TRUE(engine::Physics::Raycast({0, 5, 0}, {0, -1, 0}, 10, hit));
    // The default capsule reaches 1 unit from its centre along its axis but only its radius, 0.5,
    // across it. Lying on X or Z, it would be hit at y = 0.5 instead.
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-3f);
    // The crate stands on layer 0: a ray for that layer alone meets it.
    ASSERT_TRUE(engine::Physics::Raycast({-5, 5, 0}, {0, -1, 0}, 10, hit, 1));
    EXPECT_EQ(hit.object, crate);
}

TEST_F(PhysicsTest, WorldBoundsFollowPositionRotationAndScale) {
    struct Case {
        const char* name;
        std::function<engine::Collider*(SceneObject*)> add;
        glm::vec3 position, euler, scale;
        glm::vec3 center, extents;
    };
    const std::vector<Case> cases = {
        {"box turned a quarter about Y, stretched on X",
         [](SceneObject* o) {
             auto* c = o->AddBehaviour<BoxCollider>();
             c->size = {1, 2, 3};
             // Scaled, the box is 2 by 2 by 3, with half sizes 1, 1 and 1.5; the quarter turn
             // about Y swaps X and Z, giving 1.5, 1, 1. The offset is scaled to (2, 0, 0), turns
             // to (0, 0, -2) and is added to the position (10, 0, 0).
             c->center = {1, 0, 0};
             return c;
         },
         {10, 0, 0},
         {0, 90, 0},
         {2, 1, 1},
         {10, 0, -2},
         {1.5f, 1, 1}},
        {"sphere takes its largest scale",
         [](SceneObject* o) {
             // The default radius 0.5 times the largest scale, 3, gives 1.5 on all axes, since a
             // sphere stays a sphere. The centre is still scaled axis by axis, so 1 on Y becomes
             // 3.
             auto* c = o->AddBehaviour<SphereCollider>();
             c->center = {0, 1, 0};
             return c;
         },
         {0, 0, 0},
         {0, 0, 0},
         {1, 3, 1},
         {0, 3, 0},
         {1.5f, 1.5f, 1.5f}},
        {"capsule along Z turned onto X",
         [](SceneObject* o) {
             // The height runs from end to end, caps included: half of 4 is 2 along the axis, not
             // 2 plus the radius. The quarter turn about Y carries that long axis from Z to X.
             auto* c = o->AddBehaviour<CapsuleCollider>();
             c->height = 4;
             c->direction = 2;
             return c;
         },
         {0, 1, 0},
         {0, 90, 0},
         {1, 1, 1},
         {0, 1, 0},
         {2, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* o = world.CreateObject(c.name);
        o->transform().SetPosition(c.position);
        o->transform().SetEulerAngles(c.euler);
        o->transform().SetLocalScale(c.scale);
        // Asked for straight after the collider is added, with no frame in between, so the bounds
        // have to come from the current transform and not from the last step.
        const engine::Bounds b = c.add(o)->WorldBounds();
        ExpectNear(b.center, c.center, 1e-4f);
        ExpectNear(b.extents, c.extents, 1e-4f);
        ExpectNear(b.Size(), c.extents * 2.0f, 1e-4f);
    }
}

TEST_F(PhysicsTest, GravityKinematicFlagAndFreezeFlagsDecideWhatFalls) {
    struct Case {
        const char* name;
        bool kinematic, gravity;
        RigidbodyConstraints constraints;
        // Distance downwards, so a positive number means a fall.
        float drop;  // after one second
    };
    const std::vector<Case> cases = {
        {"dynamic", false, true, RigidbodyConstraints::None, 4.9f},
        {"no gravity", false, false, RigidbodyConstraints::None, 0},
        {"kinematic", true, true, RigidbodyConstraints::None, 0},
        {"frozen on Y", false, true, RigidbodyConstraints::FreezePositionY, 0},
        {"all frozen", false, true, RigidbodyConstraints::FreezeAll, 0},
        {"frozen on X and Z only", false, true,
         RigidbodyConstraints::FreezePositionX | RigidbodyConstraints::FreezePositionZ |
             RigidbodyConstraints::FreezeRotation,
         4.9f},
    };
    std::vector<SceneObject*> objects;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Ten units apart, so the bodies cannot touch, and each result depends only on its own
        // flags.
        SceneObject* o = Make(cases[i].name, {float(i) * 10, 0, 0});
        Box(o, {1, 1, 1});
        Rigidbody* r = Body(o, cases[i].kinematic, cases[i].gravity);
        r->constraints = cases[i].constraints;
        objects.push_back(o);
    }
    Run(1.0);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const glm::vec3 p = objects[i]->transform().Position();
        // Free fall for one second is 0.5 * 9.81 = 4.9 units. Advancing in steps of 0.02 s shifts
        // that by up to about 0.1, which the tolerance allows for.
        EXPECT_NEAR(-p.y, cases[i].drop, 0.15f);
        EXPECT_NEAR(p.x, float(i) * 10, 1e-4f);
        EXPECT_NEAR(p.z, 0, 1e-4f);
        // A body that is held must also report no speed, rather than gather it unseen. The
        // tolerance of 0.3 is a little more than what gravity adds in one step, 9.81 * 0.02 = 0.2.
        EXPECT_NEAR(objects[i]->Get<Rigidbody>()->velocity.y, cases[i].drop > 0 ? -9.81f : 0, 0.3f);
    }
    EXPECT_TRUE(Take().empty());
}

TEST_F(PhysicsTest, ForcesActForOneStepImpulsesAndVelocitiesAtTheNextStep) {
    // Makes balls 10 units apart without gravity, so that the push under test is the only thing
    // that moves each of them.
    auto ball = [&](const std::string& name, float x, bool kinematic = false) {
        SceneObject* o = Make(name, {x, 0, 0});
        Sphere(o, 0.5f);
        Rigidbody* r = Body(o, kinematic, false);
        r->mass = 2;
        // With the default angular drag, the spin could decay during the second and the exact
        // value checked below would not hold.
        r->angularDrag = 0;
        return r;
    };
    Rigidbody* pushed = ball("Pushed", 0);
    Rigidbody* kicked = ball("Kicked", 10);
    Rigidbody* spun = ball("Spun", 20);
    Rigidbody* thrown = ball("Thrown", 30);
    Rigidbody* held = ball("Held", 40, true);
    // Lets the bodies enter the simulation first, so the pushes below act on bodies that have
    // already been stepped.
    Steps(1);
    pushed->AddForce({10, 0, 0});           // 10 N on 2 kg for 0.02 s: 0.1 units/s
    kicked->AddImpulse({0, 4, 0});          // 4 kg·units/s on 2 kg: 2 units/s
    spun->AddAngularImpulse({0, 0, 0.2f});  // a solid ball of 2 kg, radius 0.5: I = 0.2
    // Writing the field sets the speed outright, whatever the mass is.
    thrown->velocity = {0, 0, 3};
    // Held is kinematic, so neither this impulse nor the force may move it; its position is later
    // compared exactly.
    held->AddImpulse({100, 0, 0});
    held->AddForce({1000, 0, 0});
    Steps(50);  // one second
    EXPECT_NEAR(pushed->velocity.x, 0.1f, 1e-4f);
    // The speed is gained at the first of the 50 steps and then kept: 0.1 units/s for one second
    // is 0.1 units. A force that went on acting would end at 5 units/s instead.
    EXPECT_NEAR(pushed->transform().Position().x, 0.1f, 0.003f);
    EXPECT_NEAR(kicked->velocity.y, 2, 1e-4f);
    EXPECT_NEAR(kicked->transform().Position().y, 2, 1e-3f);
    EXPECT_NEAR(spun->angularVelocity.z, 1, 1e-3f);
    // An angular impulse on its own must turn the ball without shifting its centre.
    EXPECT_NEAR(glm::length(spun->transform().Position() - glm::vec3(20, 0, 0)), 0, 1e-4f);
    EXPECT_NEAR(thrown->transform().Position().z, 3, 1e-3f);
    EXPECT_EQ(held->transform().Position(), glm::vec3(40, 0, 0));
    // Nothing was pending: a later step adds nothing.
    Steps(10);
    EXPECT_NEAR(pushed->velocity.x, 0.1f, 1e-4f);
    EXPECT_NEAR(spun->angularVelocity.z, 1, 1e-3f);
}

TEST_F(PhysicsTest, TransformsDriveStaticAndKinematicSolidsAndTheyCarryDynamicOnes) {
    for (bool kinematic : {false, true}) {
        SCOPED_TRACE(kinematic ? "kinematic platform" : "static platform");
        engine::World w(testing_support::TestConfig());
        SceneObject* platform = Make(w, "Platform", {0, 0, 0});
        Box(platform, {4, 0.2f, 4});
        // Without a body the platform is a plain static collider moved by its transform, with one
        // it is a kinematic body; both must carry the crate alike.
        if (kinematic) Body(platform, true);
        // The platform's top is at 0.1 and half the crate is 0.25, so it rests at 0.35. It starts
        // 0.01 above that and settles without a real drop.
        SceneObject* crate = Make(w, "Crate", {0, 0.36f, 0});
        Box(crate, {0.5f, 0.5f, 0.5f});
        Body(crate);
        for (int i = 0; i < 30; ++i) w.Frame(0.02);
        EXPECT_NEAR(crate->transform().Position().y, 0.35f, 0.03f);
        Take();
        for (int i = 0; i < 50; ++i) {
            // Moves up 0.02 units per 0.02 s frame, that is 1 unit/s, and ends at y = 1. A carried
            // crate therefore ends one unit above its resting height, at 1.35.
            platform->transform().SetPosition({0, 0.02f * float(i + 1), 0});
            w.Frame(0.02);
        }
        EXPECT_NEAR(crate->transform().Position().y, 1.35f, 0.06f);
        EXPECT_NEAR(crate->transform().Position().x, 0, 0.05f);
    }
}

TEST_F(PhysicsTest, CollisionEnterReachesBothSidesOnceWithPointNormalAndVelocity) {
    // The centre is at -0.5 and the height is 1, so the top surface lies at y = 0.
    SceneObject* floor = Make("Floor", {0, -0.5f, 0});
    Box(floor, {10, 1, 10});
    SceneObject* crate = Make("Crate", {0, 1, 0});
    Box(crate, {0.5f, 0.5f, 0.5f});
    Body(crate);
    // Long enough to fall and then lie still, so a hook repeated while the crate rests would show
    // up as extra lines.
    Run(2.0);
    // The older body's side comes first.
    EXPECT_EQ(Take(), (Lines{"Floor>Collision:Crate", "Crate>Collision:Floor"}));
    EXPECT_NEAR(crate->transform().Position().y, 0.25f, 0.03f);

    // at() throws when nothing was recorded, which fails the test instead of reading past an empty
    // list.
    const engine::Collision c = crate->Get<PhContacts>()->collisions.at(0);
    EXPECT_EQ(c.other, floor);
    // The normal points from the other object towards the one that hears the hook: up for the
    // crate, down for the floor.
    EXPECT_GT(glm::dot(c.normal, glm::vec3(0, 1, 0)), 0.99f);
    EXPECT_NEAR(c.point.y, 0, 0.05f);  // within one step's travel of the floor's top
    // The crate reaches 0.25 from its centre, so the contact point has to lie under its base.
    EXPECT_LE(std::abs(c.point.x), 0.26f);
    // Dropped 0.75 units: about 3.8 units/s on impact, downwards as the crate sees it.
    EXPECT_GT(c.relativeVelocity.y, -4.3f);
    EXPECT_LT(c.relativeVelocity.y, -3.3f);
    const engine::Collision f = floor->Get<PhContacts>()->collisions.at(0);
    EXPECT_EQ(f.other, crate);
    // Both sides describe the same contact. Normal and velocity are exact negatives and the point
    // is shared, so no tolerance is needed.
    EXPECT_EQ(f.normal, -c.normal);
    EXPECT_EQ(f.relativeVelocity, -c.relativeVelocity);
    EXPECT_EQ(f.point, c.point);
}

TEST_F(PhysicsTest, DynamicSolidsDoNotTunnelThroughThinWalls) {
    struct Case {
        const char* name;
        bool sphere;
        float speed;
    };
    for (const Case& c : {Case{"small sphere", true, 150}, Case{"small box", false, 120}}) {
        SCOPED_TRACE(c.name);
        // A fresh world per case, so nothing left from the first shot can stop or deflect the
        // second.
        engine::World w(testing_support::TestConfig());
        SceneObject* wall = Make(w, "Wall", {0, 0, 5});
        Box(wall, {4, 4, 0.05f});
        SceneObject* shot = Make(w, "Shot", {0, 0, 0});
        if (c.sphere)
            Sphere(shot, 0.05f);
        else
            Box(shot, {0.1f, 0.1f, 0.1f});
        // At 150 units/s a step of 0.02 s covers 3 units, sixty times the thickness of the wall,
        // so checking only the place reached at each step would miss it. Gravity is off to keep
        // the flight straight.
        Body(shot, false, false)->velocity = {0, 0, c.speed};
        for (int i = 0; i < 30; ++i) w.Frame(1.0 / 60);
        EXPECT_LT(shot->transform().Position().z, 5);
        // Together with the line above: stopped in front of the wall, and not thrown far back from
        // it in the half second that is run.
        EXPECT_GT(shot->transform().Position().z, 4);
        EXPECT_EQ(shot->Get<PhContacts>()->collisions.size(), 1u);
    }
}

TEST_F(PhysicsTest, AFastSmallTriggerHitsAThinTargetOnceFromAnyStart) {
    // Within each event the shot hears first and the target second, and the enter comes before the
    // exit even when both fall in the same step.
    const Lines once = {"Shot>Enter:Target", "Target>Enter:Shot", "Shot>Exit:Target",
                        "Target>Exit:Shot"};
    // One frame time is longer than a 0.02 s step and the other is shorter, so some frames run
    // more than one step and some run none.
    for (double frame : {1.0 / 30, 1.0 / 60}) {
        for (int k = 0; k < 40; ++k) {
            SCOPED_TRACE("frame " + std::to_string(frame) + " s, start " + std::to_string(k));
            engine::World w(testing_support::TestConfig());
            SceneObject* target = Make(w, "Target", {0, 0, 20});
            Box(target, {2, 2, 0.3f});
            // The starts cover 39 * 0.173 = 6.75 units, slightly more than the 6.67 units flown in
            // a frame of 1/30 s. The places where frames end thus shift across the whole gap,
            // including many where none falls inside the target.
            SceneObject* shot = Make(w, "Shot", {0, 0, -0.173f * float(k)});
            Sphere(shot, 0.1f, true);
            shot->AddBehaviour<PhMover>()->speed = 200;
            while (shot->transform().Position().z < 30) w.Frame(frame);
            // One frame more, because a frame of 1/60 s may run no step and the last move could
            // still be waiting for one.
            w.Frame(frame);
            EXPECT_EQ(Take(), once);
        }
    }
}

TEST_F(PhysicsTest, TriggerContactsComeInPathOrderWhateverTheCreationOrder) {
    // Made back to front: the order of the hooks is the path's, not the objects'.
    SceneObject* shot = TargetsAndShot({{"C", 15}, {"B", 10}, {"A", 5}});
    // A single move across all three targets, so each enter and exit belongs to the same step and
    // only the order along the path can sort them.
    shot->transform().SetPosition({0, 0, 20});
    Steps(1);
    EXPECT_EQ(Take(), (Lines{"Shot>Enter:A", "A>Enter:Shot", "Shot>Exit:A", "A>Exit:Shot",
                             "Shot>Enter:B", "B>Enter:Shot", "Shot>Exit:B", "B>Exit:Shot",
                             "Shot>Enter:C", "C>Enter:Shot", "Shot>Exit:C", "C>Exit:Shot"}));

    // A jump is not a path: nothing on the way back is touched.
    shot->transform().SetPosition({0, 0, 0});
    // Called after the new position is set: it makes the present place the start of the next path.
    // Without it the step would treat the way from 20 back to 0 as flown.
    world.physics().Teleport(*shot);
    Steps(1);
    EXPECT_TRUE(Take().empty());
    // Nor is the way an object came while it was off, even off and on between two steps: a
    // pooled shot handed out again at once.
    shot->SetActive(false);
    // The same stretch that touched all three targets above, this time covered while switched off.
    shot->transform().SetPosition({0, 0, 20});
    shot->SetActive(true);
    Steps(1);
    EXPECT_TRUE(Take().empty());
}

TEST_F(PhysicsTest, HooksThatSwitchOffOrDestroyDropTheContactsStillWaiting) {
    SceneObject* shot = TargetsAndShot({{"A", 5}, {"B", 10}, {"C", 15}});
    SceneObject* a = world.FindByPath("A");
    SceneObject* b = world.FindByPath("B");
    SceneObject* c = world.FindByPath("C");

    // Entering A switches B off and destroys C, all within one step's contacts.
    shot->Get<PhContacts>()->then = [&](const std::string& hook, SceneObject& other) {
        // The action also runs for other hooks and other targets, so it acts only when the shot
        // enters A, the first target on the path.
        if (hook != "Enter" || &other != a) return;
        b->SetActive(false);
        // Destroy does not free the object on the spot, so the pointer is still good for the rest
        // of this frame.
        world.Destroy(c);
    };
    shot->transform().SetPosition({0, 0, 20});
    Steps(1);
    // B and C lie on the path of the same step, yet neither side of those contacts is heard once
    // A's hook has switched B off and destroyed C.
    EXPECT_EQ(Take(), (Lines{"Shot>Enter:A", "A>Enter:Shot", "Shot>Exit:A", "A>Exit:Shot"}));
    Steps(2);  // C was freed at the end of that frame
    EXPECT_EQ(world.FindByPath("C"), nullptr);

    // Back on, B is a target again.
    shot->Get<PhContacts>()->then = nullptr;
    b->SetActive(true);
    shot->transform().SetPosition({0, 0, 0});
    // The shot is brought back as a jump and then given one step, so the following move starts at
    // the origin and the way back touches nothing.
    world.physics().Teleport(*shot);
    Steps(1);
    shot->transform().SetPosition({0, 0, 20});
    Steps(1);
    EXPECT_EQ(Take(), (Lines{"Shot>Enter:A", "A>Enter:Shot", "Shot>Exit:A", "A>Exit:Shot",
                             "Shot>Enter:B", "B>Enter:Shot", "Shot>Exit:B", "B>Exit:Shot"}));

    // A projectile that stops on its first hit: the target still hears of that hit, and
    // nothing after it is reported, not even the exit.
    shot->transform().SetPosition({0, 0, 0});
    world.physics().Teleport(*shot);
    Steps(1);
    shot->Get<PhContacts>()->then = [&](const std::string& hook, SceneObject&) {
        // Runs inside the shot's own hook, before A has heard of the contact; the expected lines
        // show that A's side still follows.
        if (hook == "Enter") shot->SetActive(false);
    };
    shot->transform().SetPosition({0, 0, 20});
    // More than one step, so an exit or a contact with B delivered late would be caught too.
    Steps(3);
    EXPECT_EQ(Take(), (Lines{"Shot>Enter:A", "A>Enter:Shot"}));
    EXPECT_EQ(Errors(), 0);
}

TEST_F(PhysicsTest, SwitchingOffEndsContactsSilentlyAndBackOnIsANewEnter) {
    SceneObject* floor = Make("Floor", {0, -1.5f, 0});
    // The top is at -1.5 + 0.6 = -0.9 while the zone reaches down to -1, an overlap of 0.1. A
    // missing contact between them is therefore not due to distance.
    Box(floor, {10, 1.2f, 10});  // the zone's bottom sinks into it
    SceneObject* zone = Make("Zone", {0, 0, 0});
    auto* zoneBox = Box(zone, {2, 2, 2}, true);
    SceneObject* walker = Make("Walker", {0, 0, 0});
    Box(walker, {0.5f, 0.5f, 0.5f});
    // Kinematic, so the walker stays where the test puts it and does not fall out of the zone.
    Body(walker, true);
    const Lines enter = {"Zone>Enter:Walker", "Walker>Enter:Zone"};
    Steps(2);
    EXPECT_EQ(Take(), enter);  // the floor, static like the zone, is never entered

    // The contact ends without an exit for either side, and the zone must not report one later
    // either.
    walker->SetActive(false);
    Steps(3);
    EXPECT_TRUE(Take().empty());
    walker->SetActive(true);
    Steps(2);
    EXPECT_EQ(Take(), enter);

    // Switching off just the collider has to behave like switching off the whole object.
    zoneBox->SetEnabled(false);
    Steps(3);
    EXPECT_TRUE(Take().empty());
    zoneBox->SetEnabled(true);
    Steps(2);
    EXPECT_EQ(Take(), enter);

    // Off and on again between two steps still ends the contact.
    walker->SetActive(false);
    walker->SetActive(true);
    Steps(1);
    EXPECT_EQ(Take(), enter);

    // Leaving by moving is what does give exits: the half sizes 1 and 0.25 add up to 1.25, and the
    // walker is now 5 away.
    walker->transform().SetPosition({5, 0, 0});
    Steps(1);
    EXPECT_EQ(Take(), (Lines{"Zone>Exit:Walker", "Walker>Exit:Zone"}));
    walker->transform().SetPosition({0.5f, 0, 0});
    Steps(1);
    EXPECT_EQ(Take(), enter);

    // Destroying an object in contact ends it silently, as switching it off does.
    world.Destroy(walker);
    Steps(3);
    EXPECT_TRUE(Take().empty());
}

TEST_F(PhysicsTest, APooledTriggerSwitchedOnForTheFirstTimeAllocatesNothing) {
    // Made directly and not through Make(), because PhContacts builds strings for its log and
    // those allocations would be counted.
    SceneObject* wall = world.CreateObject("Wall");
    wall->transform().SetPosition({0, 0, 10});
    Box(wall, {40, 4, 0.3f});
    auto* wallHits = wall->AddBehaviour<PhHits>();
    // Two rounds of a pool, made switched off inside the wall: off, they touch nothing.
    constexpr int kRound = 8;
    std::vector<SceneObject*> pool;
    for (int i = 0; i < 2 * kRound; ++i) {
        SceneObject* o = world.CreateObject("P" + std::to_string(i));
        // Switched off before it gets a position and a collider, so it is at no time active inside
        // the wall while the pool is built.
        o->SetActive(false);
        // Two units apart on X, from -7 to 7, well within the 40 units of the wall; z = 10 is the
        // middle of its thickness.
        o->transform().SetPosition({float(i % kRound) * 2 - 7, 0, 10});
        Sphere(o, 0.1f, true);
        o->AddBehaviour<PhMover>()->speed = 200;
        pool.push_back(o);
    }
    Steps(3);
    EXPECT_EQ(wallHits->enters, 0);

    // Each round is handed out at the start line, flies through the wall and is put away. The
    // way from the wall back to the start was travelled while off: not a path.
    auto fly = [&](int round) {
        for (int i = 0; i < kRound; ++i) {
            SceneObject* o = pool[std::size_t(round * kRound + i)];
            o->transform().SetPosition({float(i) * 2 - 7, 0, 0});
            // Switched on only after it stands at the start line; the other order would make it
            // active inside the wall.
            o->SetActive(true);
        }
        const int before = wallHits->enters;
        Steps(1);
        const int firstStepHits = wallHits->enters - before;
        // Ten more steps add 40 units, which takes the whole round through the wall and out the
        // far side.
        Steps(10);
        for (int i = 0; i < kRound; ++i) pool[std::size_t(round * kRound + i)]->SetActive(false);
        // One step with the round switched off, so that its removal is dealt with inside this call
        // and falls within the allocation count of the second round.
        Steps(1);
        return firstStepHits;
    };
    // The second round uses the other half of the pool, which has not been on before. What is
    // measured is thus the first switch-on of those objects, in a world whose own storage has
    // already grown.
    EXPECT_EQ(fly(0), 0);  // the first round warms the world up
    EXPECT_EQ(wallHits->enters, kRound);

    long allocations = 0;
    // Starts at a value that no flight returns, so the check for 0 below also proves that the
    // round ran.
    int firstStepHits = -1;
    {
        // The scope holds only the flight. The checks come after it, so that allocations made by
        // the test macros are not counted.
        testing_support::AllocationCounter count;
        firstStepHits = fly(1);
        allocations = count.Count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(firstStepHits, 0);
    // Each of the 16 shots counts once, so none was missed and none was reported twice.
    EXPECT_EQ(wallHits->enters, 2 * kRound);
    EXPECT_EQ(Errors(), 0);
}

TEST_F(PhysicsTest, RaycastFindsTheNearestSolidSkippingTriggersAndSwitchedOffObjects) {
    // Spans z = 2 to 4, right across the ray before the wall, so a cast that counted triggers
    // would stop here.
    SceneObject* mist = Make("Mist", {0, 0, 3});
    Box(mist, {2, 2, 2}, true);
    SceneObject* wall = Make("Wall", {0, 0, 6});
    auto* wallBox = Box(wall, {1, 1, 1});
    SceneObject* ball = Make("Ball", {0, 0, 10});
    Sphere(ball, 0.5f);
    Body(ball, true);
    // Two colliders on one object: the hit names the one that was met.
    SceneObject* pair = Make("Pair", {5, 0, 0});
    Box(pair, {1, 1, 1});
    auto* far = Box(pair, {1, 1, 1});
    far->center = {0, 0, 3};

    engine::RaycastHit hit;
    // The direction has length 2, yet the expected distance is 5.5 world units: it is normalised
    // and does not scale the result.
    ASSERT_TRUE(engine::Physics::Raycast({0, 0, 0}, {0, 0, 2}, 100, hit));
    EXPECT_EQ(hit.object, wall);
    EXPECT_EQ(hit.collider, wallBox);
    // A collider on an object without a Rigidbody is still a hit; only this field stays null.
    EXPECT_EQ(hit.rigidbody, nullptr);
    EXPECT_NEAR(hit.distance, 5.5f, 1e-3f);
    ExpectNear(hit.point, {0, 0, 5.5f}, 1e-3f);
    ExpectNear(hit.normal, {0, 0, -1}, 1e-4f);
    // The wall's face is at 5.5, just beyond the limit of 5.
    EXPECT_FALSE(engine::Physics::Raycast({0, 0, 0}, {0, 0, 1}, 5));
    // A zero direction cannot be normalised, so the cast has to report no hit.
    EXPECT_FALSE(engine::Physics::Raycast({0, 0, 0}, {0, 0, 0}, 100));
    EXPECT_FALSE(engine::Physics::Raycast({0, 0, 0}, {0, 1, 0}));

    wall->SetActive(false);  // seen at once, without waiting for a step
    ASSERT_TRUE(engine::Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100, hit));
    EXPECT_EQ(hit.object, ball);
    EXPECT_EQ(hit.rigidbody, ball->Get<Rigidbody>());
    EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);

    // Starts between the two boxes of the pair, past the first, which ends at 0.5. The second has
    // its face at 2.5, so the distance is 1.
    ASSERT_TRUE(engine::Physics::Raycast({5, 0, 1.5f}, {0, 0, 1}, 100, hit));
    EXPECT_EQ(hit.collider, far);
    EXPECT_NEAR(hit.distance, 1, 1e-3f);
}

// A shot on layer 3 flies through targets on the layers of the table; each meets it or not by
// both masks. Layer 1 stands for the shooter's side, which the shot's mask leaves out.
TEST_F(PhysicsTest, LayersAndMasksDecideWhichTriggerContactsHappen) {
    // All bits set except bit 1, so this mask admits every layer but layer 1.
    constexpr int32_t kAllButOne = ~(1 << 1);
    struct Case {
        const char* name;
        int layer;
        int32_t mask;
        bool met;
    };
    // A contact needs both sides to agree: the shot's mask must hold the target's layer and the
    // target's mask must hold layer 3. In the third row the shot admits layer 2, but the target
    // refuses 3, so nothing happens. Layer 31 uses the sign bit of the 32-bit mask.
    const std::vector<Case> cases{
        {"default layer, default mask", 0, engine::kEveryLayer, true},
        {"on a layer the shot leaves out", 1, engine::kEveryLayer, false},
        {"its mask leaves the shot's layer out", 2, ~(1 << 3), false},
        {"its mask holds only the shot's layer", 2, 1 << 3, true},
        {"highest layer", 31, engine::kEveryLayer, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::World w(testing_support::TestConfig());
        BoxCollider* target = Box(Make(w, "Target", {0, 0, 5}), {2, 2, 0.3f});
        target->layer = {c.layer};
        target->collisionMask = c.mask;
        SceneObject* shot = Make(w, "Shot", {0, 0, 0});
        SphereCollider* ball = Sphere(shot, 0.1f, true);
        ball->layer = {3};
        ball->collisionMask = kAllButOne;
        // Fixes the starting place, so the move below is a path across the target and not an
        // appearance behind it.
        w.Frame(w.time().FixedDeltaTime());
        shot->transform().SetPosition({0, 0, 10});
        w.Frame(w.time().FixedDeltaTime());
        const Lines got = Take();
        // Any hook at all counts as met; on failure the first one is printed.
        EXPECT_EQ(!got.empty(), c.met) << (got.empty() ? "" : got.front());
    }
}

// The same rule holds in the simulation: a ball falls through a floor that its mask leaves out,
// and rests on it again once the layer changes back.
TEST_F(PhysicsTest, ASolidFallsThroughAFloorOnALayerItsMaskLeavesOut) {
    BoxCollider* floor = Box(Make("Floor", {0, -0.5f, 0}), {10, 1, 10});
    floor->layer = {4};
    SceneObject* ball = Make("Ball", {0, 1, 0});
    // The ball keeps its default layer and the floor its default mask, so it is the ball's mask
    // alone that parts them.
    Sphere(ball, 0.5f)->collisionMask = ~(1 << 4);
    Body(ball);
    // A ball with the default mask on the same floor, to show that the floor is solid and only the
    // mask lets the first one through.
    SceneObject* other = Make("Other", {3, 1, 0});
    Sphere(other, 0.5f);
    Body(other);
    Steps(60);
    // Free fall for 1.2 s is about 7 units from y = 1, so -2 is far below a floor that spans -1 to
    // 0.
    EXPECT_LT(ball->transform().Position().y, -2);
    EXPECT_NEAR(other->transform().Position().y, 0.5f, 0.05f);
    EXPECT_EQ(Take(), (Lines{"Floor>Collision:Other", "Other>Collision:Floor"}));

    floor->layer = {0};
    ball->transform().SetPosition({0, 1, 0});
    // After the fall the ball is moving at nearly 12 units/s; without this it would carry that
    // speed into the second part.
    ball->Get<Rigidbody>()->velocity = glm::vec3(0);
    Steps(60);
    EXPECT_NEAR(ball->transform().Position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsTest, ARayCastPassesLayersItsMaskLeavesOutEvenWithinOneObject) {
    SceneObject* near = Make("Near", {0, 0, 3});
    Box(near, {1, 1, 1})->layer = {1};
    SceneObject* pair = Make("Pair", {0, 0, 6});
    BoxCollider* front = Box(pair, {1, 1, 1});
    // The two boxes of one object are on different layers, so the mask has to be applied to each
    // collider and not to the object as a whole.
    front->layer = {2};
    BoxCollider* back = Box(pair, {1, 1, 1});
    back->center = {0, 0, 3};

    engine::RaycastHit hit;
    ASSERT_TRUE(engine::Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100, hit));
    EXPECT_EQ(hit.object, near);
    ASSERT_TRUE(engine::Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100, hit, ~(1 << 1)));
    EXPECT_EQ(hit.collider, front);
    // The shifts bind tighter than the |, so this leaves out layers 1 and 2. The back box, still
    // on the default layer, has its face at 6 + 3 - 0.5 = 8.5.
    ASSERT_TRUE(engine::Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100, hit, ~(1 << 1 | 1 << 2)));
    EXPECT_EQ(hit.collider, back);
    EXPECT_NEAR(hit.distance, 8.5f, 1e-3f);
    // The mask holds only layer 5, which no collider here is on.
    EXPECT_FALSE(engine::Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100, 1 << 5));
}

TEST_F(PhysicsTest, SceneDataSetsLayersAndMasksAndRefusesALayerOutOfRange) {
    // The layer is spliced in as raw text, so that numbers which do not fit the field, such as
    // 2.5, reach the loader as they are.
    const auto scene = [](const std::string& layer) {
        return R"({"objects": [{"name": "Crate", "behaviours": [
            {"type": "BoxCollider", "layer": )" +
               layer + R"(, "collisionMask": -5}]}]})";
    };
    world.LoadSceneFromText("Ph", scene("31"), engine::LoadSceneMode::Single);
    auto* box = world.FindByPath("Crate")->Get<BoxCollider>();
    EXPECT_EQ(box->layer.index, 31);
    // In two's complement -5 is ~4, so just bit 2 is clear: a mask may be written as a negative
    // number in scene data.
    EXPECT_EQ(box->collisionMask, ~(1 << 2));
    for (const char* bad : {"32", "-1", "2.5"}) {
        SCOPED_TRACE(bad);
        try {
            world.LoadSceneFromText("Ph", scene(bad), engine::LoadSceneMode::Single);
            // Reached only if the load did not throw, which is a failure for each of the three
            // values.
            ADD_FAILURE() << "the scene loaded";
        } catch (const engine::SceneDataError& e) {
            EXPECT_EQ(e.object, "Crate");
            // Looks for the word within the field, so the error may give a longer path to it.
            EXPECT_NE(e.field.find("layer"), std::string::npos) << e.field;
        }
    }
}

// A joint is made and dropped as its own fields and switch change, between steps in which
// nothing else about the bodies changed.
TEST_F(PhysicsTest, AJointFollowsItsConnectedBodyAndItsSwitchAtTheNextStep) {
    SceneObject* hook = Make("Hook", {0, 5, 0});
    Box(hook, {0.2f, 0.2f, 0.2f});
    Body(hook, true, false);
    SceneObject* weight = Make("Weight", {0.5f, 5, 0});
    Box(weight, {0.2f, 0.2f, 0.2f});
    Body(weight);
    auto* j = weight->AddBehaviour<CharacterJoint>();
    // The weight is at x = 0.5, so this puts the joint point at x = 0, on the hook's centre.
    j->anchor = {-0.5f, 0, 0};
    const auto point = [&] { return weight->transform().TransformPoint(j->anchor); };
    // In 0.4 s it falls about 0.78 units, from 5 to about 4.2, below the limit of 4.5.
    Run(0.4);
    EXPECT_LT(point().y, 4.5f) << "joined to nothing, it falls";

    // Joined where it is now: the joint point stays where the hook holds it.
    j->connectedBody = hook->Get<Rigidbody>();
    // Taken in the hook's space before any step runs with the connection, so it records the place
    // of joining. If the joint pulled the weight back up to where it started, apart() would grow.
    const glm::vec3 held = hook->transform().InverseTransformPoint(point());
    const auto apart = [&] {
        return glm::length(point() - hook->transform().TransformPoint(held));
    };
    Run(1.0);
    EXPECT_LT(apart(), 0.05f) << "held once connected";

    j->SetEnabled(false);
    // Half a second of free fall is about 1.2 units, enough to pass the limit of 1.
    Run(0.5);
    EXPECT_GT(apart(), 1) << "let go when switched off";
}

TEST_F(PhysicsTest, RagdollLimbsFallJoinedWhileTheRootStaysKinematic) {
    // A root and a chain of three limbs, each a child of the one before, held out sideways.
    SceneObject* root = Make("Root", {0, 2, 0});
    Box(root, {0.2f, 0.2f, 0.2f});
    Body(root, true, false);
    std::vector<SceneObject*> limbs;
    SceneObject* parent = root;
    for (int i = 0; i < 3; ++i) {
        SceneObject* limb = Make("Limb" + std::to_string(i), {0.5f * float(i + 1), 2, 0}, parent);
        Box(limb, {0.4f, 0.1f, 0.1f});
        // Held like a character under animation: kinematic, without gravity and frozen. The joints
        // already exist but must not move anything in the first half second.
        Rigidbody* r = Body(limb, true, false);
        r->constraints = RigidbodyConstraints::FreezeAll;
        auto* j = limb->AddBehaviour<CharacterJoint>();
        j->connectedBody = parent->Get<Rigidbody>();
        // Limbs are 0.5 apart, so the joint point lies halfway between a limb and the one before
        // it.
        j->anchor = {-0.25f, 0, 0};
        limbs.push_back(limb);
        parent = limb;
    }
    // Each joint's point as the connected body holds it.
    std::vector<glm::vec3> held;
    // Kept in the connected body's own space, because after the fall that body has moved and
    // turned and only the local point can still be compared.
    for (SceneObject* limb : limbs) {
        const auto* j = limb->Get<CharacterJoint>();
        held.push_back(j->connectedBody->transform().InverseTransformPoint(
            limb->transform().TransformPoint(j->anchor)));
    }
    Run(0.5);
    // Compared exactly: joints between kinematic bodies must not cause even a tiny drift.
    for (std::size_t i = 0; i < limbs.size(); ++i)
        EXPECT_EQ(limbs[i]->transform().Position(), glm::vec3(0.5f * float(i + 1), 2, 0));

    // The flags change on live bodies between two steps. The root is released with the limbs and
    // made kinematic again below before any step runs, so only its final state may count.
    for (SceneObject* o : {root, limbs[0], limbs[1], limbs[2]}) {
        Rigidbody* r = o->Get<Rigidbody>();
        r->isKinematic = false;
        r->useGravity = true;
        r->constraints = RigidbodyConstraints::None;
    }
    root->Get<Rigidbody>()->isKinematic = true;
    Run(1.0);
    EXPECT_EQ(root->transform().Position(), glm::vec3(0, 2, 0));
    for (std::size_t i = 0; i < limbs.size(); ++i) {
        SCOPED_TRACE(limbs[i]->Name());
        const glm::vec3 p = limbs[i]->transform().Position();
        EXPECT_LT(p.y, 1.95f);
        // From one centre to the next is at most 0.25 + 0.25 = 0.5, so limb i can be no further
        // from the root than 0.5 * (i + 1). More than that, beyond the slack, would mean a joint
        // had come apart.
        EXPECT_LE(glm::length(p - glm::vec3(0, 2, 0)), 0.5f * float(i + 1) + 0.05f);
        const auto* j = limbs[i]->Get<CharacterJoint>();
        // The same joint point, once as the limb sees it and once as the connected body holds it;
        // a joint that holds keeps the two together.
        const glm::vec3 mine = limbs[i]->transform().TransformPoint(j->anchor);
        const glm::vec3 theirs = j->connectedBody->transform().TransformPoint(held[i]);
        EXPECT_LT(glm::length(mine - theirs), 0.05f);
    }
    EXPECT_EQ(Errors(), 0);
}

// A small mixed scene run for three seconds: the poses and the contact hooks it gives.
std::pair<std::vector<float>, Lines> RunMixedScene() {
    Lines log;
    // There is no fixture here to set the log, so the function points it at a local list and
    // clears it again before that list goes away.
    PhContacts::log = &log;
    engine::World w(testing_support::TestConfig());
    std::vector<SceneObject*> all;
    auto add = [&](const std::string& name, glm::vec3 pos) {
        SceneObject* o = w.CreateObject(name);
        o->transform().SetPosition(pos);
        o->AddBehaviour<PhContacts>();
        all.push_back(o);
        return o;
    };
    add("Floor", {0, -0.5f, 0})->AddBehaviour<BoxCollider>()->size = {20, 1, 20};
    for (int i = 0; i < 8; ++i) {
        SceneObject* o =
            add("Crate" + std::to_string(i), {0.07f * float(i % 3), 0.3f + 0.55f * float(i), 0});
        // The turns, and the small shifts on X, make the stack uneven, so it topples and produces
        // many contacts whose order could differ between runs.
        o->transform().SetEulerAngles({0, 11.0f * float(i), 0});
        o->AddBehaviour<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
        o->AddBehaviour<Rigidbody>();
    }
    for (int i = 0; i < 4; ++i) {
        SceneObject* o = add("Ball" + std::to_string(i), {-3.0f + float(i), 0.5f, -2});
        o->AddBehaviour<SphereCollider>()->radius = 0.3f;
        auto* r = o->AddBehaviour<Rigidbody>();
        // Given before the body has had a step; the impulse waits for the first one. It sends the
        // balls from z = -2 towards the stack at z = 0.
        r->AddImpulse({0.2f, 0, 1.5f + 0.3f * float(i)});
        r->AddAngularImpulse({0, 0.05f, 0});
    }
    SceneObject* shot = add("Shot", {0, 1.5f, -10});
    shot->AddBehaviour<SphereCollider>()->isTrigger = true;
    shot->Get<SphereCollider>()->radius = 0.1f;
    // At 30 units/s and 60 frames a second it moves 0.5 units per frame and gets from z = -10 to
    // the stack after about a third of a second.
    shot->AddBehaviour<PhMover>()->speed = 30;
    for (int i = 0; i < 180; ++i) w.Frame(1.0 / 60);
    std::vector<float> poses;
    for (SceneObject* o : all) {
        const glm::vec3 p = o->transform().Position();
        const glm::quat q = o->transform().Rotation();
        // Seven numbers per object in order of creation, so equal lists mean equal poses object by
        // object.
        poses.insert(poses.end(), {p.x, p.y, p.z, q.w, q.x, q.y, q.z});
    }
    // Cleared while the world is still alive, so hooks called during its teardown are not
    // recorded.
    PhContacts::log = nullptr;
    return {poses, log};
}

TEST(PhysicsDeterminismTest, TwoRunsOfTheSameSceneGiveIdenticalPosesAndContacts) {
    const auto first = RunMixedScene();
    const auto second = RunMixedScene();
    // Exact comparison without tolerance: even a difference in the last bit of one float counts as
    // a failure.
    EXPECT_EQ(first.first, second.first);
    EXPECT_EQ(first.second, second.second);
    // Something happened worth comparing: the stack fell about, the shot met crates.
    EXPECT_GT(first.second.size(), 20u);
    bool shotHit = false;
    // rfind with position 0 can match only at the start of the line, so this tests for the prefix.
    for (const auto& l : first.second) shotHit = shotHit || l.rfind("Shot>Enter:Crate", 0) == 0;
    EXPECT_TRUE(shotHit);
}

}  // namespace
