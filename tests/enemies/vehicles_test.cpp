/*
 * Drives cars, boats and choppers through damage, hit flash, explosion and removal, then checks a
 * car's timed clip changes and a helicopter's rotors. Vehicles are built from scene text, and hits
 * enter through registered operations or contacts with rounds. Results are read back from the
 * health, the material keywords, the null audio device's event list and the blast objects in the
 * world. Time moves only while a test runs frames, so expected moments are frame counts. The clip
 * tests reuse the same loader but start with an inactive car, which lets them choose when the
 * cycle begins.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "enemies/boat.h"
#include "enemies/car.h"
#include "enemies/chopper.h"
#include "enemies/helicopter.h"
#include "engine/audio/audio.h"
#include "engine/motion/animator.h"
#include "engine/motion/particles.h"
#include "engine/scene/event_hook.h"
#include "engine/scene/view.h"
#include "vehicle_fixture.h"

namespace {

using engine::SceneObject;

// Loads vehicles and reads back what a hit did to them. The sound and bystander helpers look
// things up by name_, so they speak of the vehicle loaded last; a test that still needs an earlier
// one must keep its own pointer or Ref.
class DestructibleVehicleTest : public vehicle_test::VehicleTest {
protected:
    // A vehicle of `type` at (1, 2, 3), turned 40 degrees, whose two body parts flash; `extra`
    // adds fields of its own, where "$SELF" stands for the vehicle's path. Each load gets fresh
    // object names.
    DestructibleVehicle* Load(const std::string& type, float health, bool active = true,
                              const std::string& extra = "") {
        // Several tests load more than one vehicle into the same world, and Sounds() picks events
        // by source name, so a reused name would mix in the hits of an earlier vehicle.
        name_ = "V" + std::to_string(loads_++);
        const std::string n = name_;
        std::string fields = extra;
        // The search restarts from the front after each replacement and still ends, because names
        // such as "V0" do not contain "$SELF". The 5 is the length of that marker.
        for (auto at = fields.find("$SELF"); at != std::string::npos; at = fields.find("$SELF"))
            fields.replace(at, 5, n);
        // `fields` lands directly after the "meshes" list, so a non-empty `extra` has to begin
        // with a comma. The bystander is a root object outside that list, there to show that a
        // flash stays on the listed parts.
        world.LoadSceneFromText(n, R"({"objects": [
            {"name": ")" + n + R"(", "active": )" +
                                       (active ? "true" : "false") +
                                       R"(, "position": [1, 2, 3], "rotation": [0, 40, 0],
             "behaviours": [
                {"type": "AudioSource"},
                {"type": "Animator"},
                {"type": ")" + type + R"(", "health": )" +
                                       std::to_string(health) +
                                       R"(, "explosionEffect": "TestBlast", "_audioSource": ")" +
                                       n + R"(", "sfx": "hull_hit", "meshes": [")" + n +
                                       R"(/Hull", ")" + n + R"(/Deck"])" + fields + R"(}
             ], "children": [
                {"name": "Hull", "behaviours": [{"type": "MeshRenderer"}]},
                {"name": "Deck", "behaviours": [{"type": "MeshRenderer"}]}
             ]},
            {"name": ")" + n + R"(Bystander", "behaviours": [{"type": "MeshRenderer"}]}]})");
        SceneObject* o = world.FindByPath(n);
        // The concrete type is known only as a string here, so the behaviour is found by its base
        // class. The AudioSource and Animator listed before it fail the cast and are passed over.
        for (const auto& b : o->Behaviours())
            if (auto* v = dynamic_cast<DestructibleVehicle*>(b.get())) return v;
        return nullptr;
    }
    // Both body parts lit.
    static bool Lit(const DestructibleVehicle& v) {
        bool all = true;
        for (const auto& m : v.meshes) all = all && m->material.IsKeywordEnabled("_EMISSION");
        return all;
    }
    // Not the negation of Lit: with one part lit and the other dark both return false, so a flash
    // that reaches only half the body fails either expectation. With no meshes both return true.
    static bool Unlit(const DestructibleVehicle& v) {
        for (const auto& m : v.meshes)
            if (m->material.IsKeywordEnabled("_EMISSION")) return false;
        return true;
    }
    engine::MeshRenderer* Bystander() const {
        return world.FindByPath(name_ + "Bystander")->Get<engine::MeshRenderer>();
    }
    // Hit sounds played by the vehicle's object.
    int Sounds() const {
        int n = 0;
        // A bool is added per event, so an event counts only if kind, clip and source all match;
        // hits on other vehicles and other sounds add 0.
        for (const auto& e : engine::Audio::NullDevice().events)
            n += e.kind == engine::AudioEvent::Kind::OneShot && e.clip == "hull_hit" &&
                 e.source == name_;
        return n;
    }
    std::vector<SceneObject*> Blasts() const {
        std::vector<SceneObject*> out;
        // The name test is made on the object that owns the particle system, so a system on a
        // differently named child of the blast would not raise the count.
        for (auto* p : world.FindAll<engine::ParticleSystem>(true))
            if (p->object().Name() == "TestBlast") out.push_back(&p->object());
        return out;
    }
    // A hit through the registered operation, as the scene data delivers it.
    static void Hit(DestructibleVehicle* v, int damage) {
        engine::InvokeOperation(v->object(), v->TypeName() + ".TakeDamage", damage);
    }

    // Written by Load and read by Sounds and Bystander; empty until the first load.
    std::string name_;
    int loads_ = 0;
};

// At 60 frames a second the 6 frames after each hit are 0.1 s, longer than the flash, so the body
// is dark again before the next hit. After the fatal hit, 6 + 8 = 14 frames make 0.233 s with the
// vehicle still there, and 2 more make 0.267 s with it gone, which brackets the removal delay.
TEST_F(DestructibleVehicleTest, ThreeHitsOfTenOnThirtyExplodeOnceAndTheRemovalFollows) {
    for (const char* type : {"Car", "Boat", "Chopper"}) {
        SCOPED_TRACE(type);
        DestructibleVehicle* v = Load(type, 30);
        // The Ref turns false once the object is destroyed, while `v` would dangle, so only the
        // Ref may be consulted after the removal.
        engine::Ref<SceneObject> vehicle = &v->object();
        Frames(1);
        for (int i = 1; i <= 3; ++i) {
            Hit(v, 10);
            EXPECT_EQ(v->health, 30 - 10 * i);
            EXPECT_EQ(Sounds(), i);
            EXPECT_TRUE(Lit(*v));
            EXPECT_EQ(Blasts().size(), i < 3 ? 0u : 1u);
            Frames(6);
            EXPECT_TRUE(Unlit(*v));
        }
        ASSERT_EQ(Blasts().size(), 1u);
        const SceneObject* blast = Blasts()[0];
        EXPECT_EQ(blast->transform().Position(), glm::vec3(1, 2, 3));
        // A quaternion and its negative describe the same rotation, so the absolute dot product is
        // compared with 1.
        EXPECT_NEAR(std::abs(glm::dot(blast->transform().Rotation(), v->transform().Rotation())), 1,
                    1e-6);
        // 0.1 s after the fatal hit: ignored entirely.
        Hit(v, 10);
        EXPECT_EQ(v->health, 0);
        EXPECT_EQ(Sounds(), 3);
        EXPECT_TRUE(Unlit(*v));
        EXPECT_EQ(Blasts().size(), 1u);
        Frames(8);  // 0.233 s after the fatal hit
        EXPECT_TRUE(vehicle);
        Frames(2);  // 0.267 s
        EXPECT_FALSE(vehicle);
        EXPECT_EQ(Blasts().size(), 1u);
        // The blast outlives its vehicle; it has to go before the next type is loaded, whose first
        // two hits expect a count of 0.
        world.Destroy(Blasts()[0]);
        Frames(1);
    }
}

TEST_F(DestructibleVehicleTest, HitsBeyondAndBelowTheHealth) {
    struct Case {
        const char* what;
        float health;
        int damage;
        float after;
        int sounds;
        std::size_t blasts;
    };
    // The hit is judged by the health it finds: 25 - 40 is held at 0 and explodes, while a vehicle
    // already at 0 or -5 keeps its value and stays silent. Damage of -5 on 10 gives 10 + 5 = 15
    // and still counts as a hit, with sound and flash.
    const Case cases[] = {
        {"an overkill stops at exactly 0", 25, 40, 0, 1, 1},
        {"health 0 in the data takes no hit", 0, 10, 0, 0, 0},
        {"negative health in the data takes no hit", -5, 10, -5, 0, 0},
        {"a negative damage heals and still flashes", 10, -5, 15, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DestructibleVehicle* v = Load("Boat", c.health);
        Frames(1);
        // Nothing here destroys the blast of an earlier case, so the difference is compared and
        // not the total.
        const std::size_t blastsBefore = Blasts().size();
        Hit(v, c.damage);
        EXPECT_EQ(v->health, c.after);
        EXPECT_EQ(Sounds(), c.sounds);
        // A sound count of 0 marks a refused hit, which must not light the body either.
        if (c.sounds)
            EXPECT_TRUE(Lit(*v));
        else
            EXPECT_TRUE(Unlit(*v));
        EXPECT_EQ(Blasts().size() - blastsBefore, c.blasts);
        Frames(20);
    }
}

// With the first hit at 0 ms and the second at 20 ms, a timer left over from the first would
// darken the body at 50 ms, 30 ms after the second hit. The checks at 10 to 40 ms after the second
// hit would catch that, and the fifth frame, at 50 ms, must find it dark.
TEST_F(DestructibleVehicleTest, ASecondHitKeepsTheBodyLitUntilFiftyMillisecondsAfterIt) {
    DestructibleVehicle* v = Load("Chopper", 100);
    Frames(1);
    // Hides the fixture's 1/60 s step, so that 50 ms falls on a whole number of frames.
    constexpr double kStep = 0.01;
    Hit(v, 1);
    Frames(2, kStep);
    Hit(v, 1);
    // The first hit's flash would have ended 0.03 s from here.
    for (int i = 1; i <= 4; ++i) {
        Frames(1, kStep);
        EXPECT_TRUE(Lit(*v)) << i * 10 << " ms after the second hit";
        // Only this vehicle's renderers light up.
        EXPECT_FALSE(Bystander()->material.IsKeywordEnabled("_EMISSION"));
    }
    Frames(1, kStep);
    EXPECT_TRUE(Unlit(*v));
}

TEST_F(DestructibleVehicleTest, DeathFromAHookExplodesAHealthyVehicle) {
    DestructibleVehicle* v = Load("Car", 50);
    engine::Ref<SceneObject> vehicle = &v->object();
    Frames(1);
    engine::EventHook hook;
    hook.AddAction(&v->object(), "Car.Death");
    hook.Invoke();
    // Death called directly leaves the health at 50 and plays no hit sound, yet it spawns the
    // blast and leads to the same removal as a fatal hit.
    EXPECT_EQ(v->health, 50);
    EXPECT_EQ(Blasts().size(), 1u);
    EXPECT_EQ(Sounds(), 0);
    Run(0.3);
    EXPECT_FALSE(vehicle);
}

// Rounds do not hurt vehicles themselves: the scene data wires the car's contacts to its damage,
// and each round passes through (a vehicle is no enemy), so every one of them counts once.
TEST_F(DestructibleVehicleTest, RoundsReachACarThroughItsContactHook) {
    // The target has no AudioSource and an empty mesh list, so these hits also run without a sound
    // source or a part to flash.
    world.LoadSceneFromText("Street", R"({"objects": [{"name": "Target", "position": [0, 0, 10],
        "behaviours": [
            {"type": "BoxCollider", "size": [2, 1.5, 4]},
            {"type": "TriggerEvents", "OnTriggerEnterEvent": [
                {"target": "Target", "op": "Car.TakeDamage", "arg": 10}]},
            {"type": "Car", "health": 30, "explosionEffect": "TestBlast", "meshes": []}]}]})");
    engine::Ref<Car> car = world.FindByPath("Target")->Get<Car>();
    Frames(1);
    const engine::Template& round = world.LoadTemplate("TestRound");
    for (int shot = 1; shot <= 3; ++shot) {
        world.Instantiate(round);
        // Even after the third shot the fatal contact is at most 0.2 s old when the health is
        // read, which is short of the removal delay, so the car still exists.
        Frames(12);  // 0.2 s: past the car, which is 10 units ahead
        EXPECT_EQ(car->health, 30 - 10 * shot) << "shot " << shot;
        EXPECT_EQ(Blasts().size(), shot < 3 ? 0u : 1u) << "shot " << shot;
    }
    Run(0.3);
    EXPECT_FALSE(car);
}

// Times, from the activation, at which a changeable car pulls "ChangeClip".
class ClipCycleTest : public DestructibleVehicleTest {
protected:
    // The car is loaded inactive and given one frame, so its cycle has not begun when the test
    // takes the time and activates it. "$SELF" points _animator at the Animator on the car's own
    // object.
    Car* LoadCar(const std::vector<float>& delays, bool changeable = true) {
        std::string list;
        for (float d : delays)
            list += (list.empty() ? "" : ", ") + std::string("{\"clipDelay\": ") +
                    std::to_string(d) + "}";
        auto* car = static_cast<Car*>(
            Load("Car", 100, false,
                 std::string(", \"isChangeable\": ") + (changeable ? "true" : "false") +
                     ", \"_animator\": \"$SELF\"" + ", \"carAnimationSettings\": [" + list + "]"));
        Frames(1);
        return car;
    }
    // Runs `seconds` and returns the times since `from` at which the trigger was pulled.
    std::vector<double> Pulls(Car& car, double seconds, double from) {
        std::vector<double> out;
        const auto& anim = *car._animator;
        // Starting from the present count leaves out triggers pulled before this call, so
        // consecutive calls report separate stretches.
        int seen = anim.TriggerCount("ChangeClip");
        for (int i = 0; i < static_cast<int>(seconds / kStep + 0.5); ++i) {
            Frames(1);
            if (!car._animator) break;
            // One time is stored per pull, so two pulls in a single frame would show up as two
            // equal entries.
            for (; seen < anim.TriggerCount("ChangeClip"); ++seen)
                out.push_back(world.time().Now() - from);
        }
        return out;
    }
    static void ExpectTimes(const std::vector<double>& got, const std::vector<double>& want) {
        // The sizes must agree before the loop indexes `want` by the length of `got`. A failed
        // ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(got.size(), want.size()) << testing::PrintToString(got);
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << i;
    }
};

TEST_F(ClipCycleTest, TheWaitsUseEveryEntryButTheLast) {
    struct Case {
        std::vector<float> delays;
        std::vector<double> pulls;  // within the first 12.5 s
    };
    // With {1, 2, 5} the waits run 1, 2, 1, 2 and so on, giving pulls at 1, 3, 4, 6; the 5 is not
    // used. {3, 0.5} therefore repeats 3 alone, while a list of one entry repeats that entry.
    const Case cases[] = {
        {{1, 2, 5}, {1, 3, 4, 6, 7, 9, 10, 12}},
        {{2.5f}, {2.5, 5, 7.5, 10, 12.5}},
        {{3, 0.5f}, {3, 6, 9, 12}},
        {{1, 2, 3, 9}, {1, 3, 6, 7, 9, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.delays));
        Car* car = LoadCar(c.delays);
        const double on = world.time().Now();
        car->object().SetActive(true);
        ExpectTimes(Pulls(*car, 12.5 + kStep / 2, on), c.pulls);
        world.Destroy(&car->object());
    }
}

// The car is switched off 0.5 s into entry 1's wait of 2 s. Coming back starts that wait afresh,
// so the next pull is at 2 s and not 1.5 s, and entry 0 follows at 3 s.
TEST_F(ClipCycleTest, DeactivationPausesTheCycleAndAHitEndsIt) {
    Car* car = LoadCar({1, 2, 5});
    SceneObject& o = car->object();
    double on = world.time().Now();
    o.SetActive(true);
    ExpectTimes(Pulls(*car, 1.5, on), {1});  // now waiting on entry 1
    o.SetActive(false);
    ExpectTimes(Pulls(*car, 5, on), {});
    on = world.time().Now();
    o.SetActive(true);
    // The index stayed: the first wait after coming back is entry 1's.
    ExpectTimes(Pulls(*car, 3.5, on), {2, 3});
    // One point of damage leaves 99 of 100 health, so it is the hit and not a death that ends the
    // cycle. That lasts until the next activation, which resumes with entry 1.
    Hit(car, 1);
    ExpectTimes(Pulls(*car, 10, on), {});
    o.SetActive(false);
    on = world.time().Now();
    o.SetActive(true);
    ExpectTimes(Pulls(*car, 2.5, on), {2});

    Car* plain = LoadCar({1, 2, 5}, false);
    on = world.time().Now();
    plain->object().SetActive(true);
    ExpectTimes(Pulls(*plain, 5, on), {});
}

TEST_F(ClipCycleTest, TheCarsTriggerMovesItsControllersClips) {
    Car* car = LoadCar({1, 2, 5});
    // The two states lead to each other on the same trigger, so a pull toggles the clip. Pulls at
    // 1, 3, 4, 6 and 7 s make five changes within the 420 frames, six names with the starting one.
    car->_animator->states = {{"Parked", "ChangeClip", 1}, {"Hazards", "ChangeClip", 0}};
    car->object().SetActive(true);
    std::vector<std::string> clips{car->_animator->CurrentClip()};
    for (int i = 0; i < 60 * 7; ++i) {
        Frames(1);
        if (clips.back() != car->_animator->CurrentClip())
            clips.push_back(car->_animator->CurrentClip());
    }
    EXPECT_EQ(clips, (std::vector<std::string>{"Parked", "Hazards", "Parked", "Hazards", "Parked",
                                               "Hazards"}));
}

class HelicopterTest : public vehicle_test::VehicleTest {};

TEST_F(HelicopterTest, RotorsTurnAboutTheirOwnAxesAtRotSpeedInGameTime) {
    struct Case {
        float rotSpeed;
        float timeScale;
        float degrees;  // after one second of real time
    };
    const Case cases[] = {{90, 1, 90}, {0, 1, 0}, {-90, 1, -90}, {90, 0.5f, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rotSpeed << " deg/s at time scale " << c.timeScale);
        SceneObject* body = world.CreateObject("Heli");
        auto* heli = body->AddBehaviour<Helicopter>();
        SceneObject* main = world.CreateObject("Main", body);
        SceneObject* tail = world.CreateObject("Tail", body);
        // Mounted at a slant: the spin must keep to the rotor's own axis, not the parent's.
        const glm::quat mainMount = engine::Transform::FromEuler({20, 0, 10});
        const glm::quat tailMount = engine::Transform::FromEuler({0, 30, 15});
        main->transform().SetLocalRotation(mainMount);
        tail->transform().SetLocalRotation(tailMount);
        heli->rotSpeed = c.rotSpeed;
        heli->mainRotor = main;
        heli->tailRotor = tail;
        // The world is shared by the cases, so the scale is put back to 1 after the run. At scale
        // 0.5 one real second holds half a second of game time, and 90 degrees a second gives 45.
        world.SetTimeScale(c.timeScale);
        Run(1);
        world.SetTimeScale(1);
        const float a = glm::radians(c.degrees);
        // Multiplying the spin on the right of the mount applies it in the rotor's own frame: Y
        // for the main rotor, X for the tail. On the left it would turn about the parent's axis.
        const glm::quat wantMain = mainMount * glm::angleAxis(a, glm::vec3(0, 1, 0));
        const glm::quat wantTail = tailMount * glm::angleAxis(a, glm::vec3(1, 0, 0));
        EXPECT_GT(std::abs(glm::dot(main->transform().LocalRotation(), wantMain)), 1 - 1e-7);
        EXPECT_GT(std::abs(glm::dot(tail->transform().LocalRotation(), wantTail)), 1 - 1e-7);
        world.Destroy(body);
        Frames(1);
    }
}

}  // namespace
