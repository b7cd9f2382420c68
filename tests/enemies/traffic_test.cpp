/*
 * Runs vehicle and prop behaviours through simulated frames and compares positions, rotations and
 * timings with values worked out by hand. Most tests build a small scene from JSON text or bare
 * objects, step the world, then read the transforms back; run-time state is also read by field
 * name. World time runs on through a test, so cases in a loop start at different moments and
 * either measure from a noted time or compute from the current one. Cars need one frame before
 * they accept a step, which is why the tests advance a frame before commanding them. The last test
 * loads the complete Traffic scene and checks its vehicles together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "enemies/abstract_follower.h"
#include "enemies/box_move.h"
#include "enemies/car_continous_movement.h"
#include "enemies/car_controller.h"
#include "enemies/car_movement.h"
#include "enemies/rotate_on_move.h"
#include "engine/motion/animator.h"
#include "engine/motion/particles.h"
#include "engine/physics/physics.h"
#include "engine/scene/event_hook.h"
#include "engine/ui/debug_draw.h"
#include "support/world_fixture.h"
#include "vehicle_fixture.h"

namespace {

using engine::SceneObject;
using engine::Transform;

// Degrees about the vertical axis. A swing just below zero may read as nearly 360, which the slide
// test allows for when it looks for a maximum.
float YawOf(const SceneObject& o) {
    return Transform::ToEuler(o.transform().Rotation()).y;
}
// The same orientation, whichever sign the quaternions carry.
bool SameRotation(const glm::quat& a, const glm::quat& b, double tolerance = 1e-6) {
    // The dot product of two unit quaternions is the cosine of half the angle between them, and q
    // and -q are the same rotation, hence the absolute value. The default tolerance of 1e-6
    // accepts about 0.16 degrees; 1e-4 accepts about 1.6 and 1e-3 about 5.1.
    return std::abs(glm::dot(a, b)) > 1 - tolerance;
}
// A run-time value as a watch reads it.
nlohmann::json Watch(const engine::Behaviour& b, const char* field) {
    // The lookup result is used unchecked, so the name must be a registered field of the
    // behaviour's type. The value comes back as JSON: a vector is read by index and a flag
    // compares directly with a bool.
    return b.Type().FindField(field)->save(b);
}

class CarMovementTest : public vehicle_test::VehicleTest {
protected:
    // A car at the origin facing `yaw`, with its sway below it (no axis set, so the sway itself
    // turns nothing); entries as scene data writes them.
    CarMovement* Load(const std::string& entries, float yaw = 90, float rotSpeed = 20) {
        // The counter gives each load its own scene and object name, Car0, Car1 and so on, so the
        // path lookup below finds the car just loaded even when a test loads several.
        const std::string n = "Car" + std::to_string(loads_++);
        // The entries are spliced in without quotes and must be a complete JSON array. Omitted
        // members keep their defaults, so "[{}, {}]" makes two default entries.
        world.LoadSceneFromText(n, R"({"objects": [{"name": ")" + n + R"(", "rotation": [0, )" +
                                       std::to_string(yaw) + R"(, 0], "behaviours": [
            {"type": "CarMovement", "rotSpeed": )" +
                                       std::to_string(rotSpeed) +
                                       R"(, "carDirectionParameters": )" + entries + R"(}],
            "children": [{"name": "Body", "behaviours": [{"type": "CarContinousMovement"}]}]}]})");
        return world.FindByPath(n)->Get<CarMovement>();
    }
    // The position in the array counts: forward, back, left, right. No two entries share a speed
    // or a distance, so a step that reads the wrong entry ends in the wrong place or at the wrong
    // time.
    static constexpr const char* kEntries = R"([
        {"directionName": "forward", "speed": 2, "distance": 1},
        {"directionName": "back", "speed": 4, "distance": 2},
        {"directionName": "left", "speed": 3, "distance": 3},
        {"directionName": "right", "speed": 6, "distance": 4}])";
    int loads_ = 0;
};

// The cars face yaw 90, along +X, so a step taken along the car's own facing instead of the world
// axes would miss the expected point.
TEST_F(CarMovementTest, EachStepShiftsTheDestinationAlongTheWorldAxesAtItsEntrysSpeed) {
    struct Case {
        const char* op;
        glm::vec3 shift;
        float speed;
    };
    // The diagonals are expected to use the second entry, distance 2 and speed 4, with the
    // distance applied to both axes. GoForwardRight thus covers (2, 0, 2), about 2.83 units, in
    // about 0.71 seconds.
    const Case cases[] = {
        {"GoForwardABit", {0, 0, 1}, 2},  {"GoBackABit", {0, 0, -2}, 4},
        {"GoLeftABit", {-3, 0, 0}, 3},    {"GoRightABit", {4, 0, 0}, 6},
        {"GoForwardRight", {2, 0, 2}, 4}, {"GoForwardLeft", {-2, 0, 2}, 4},
        {"GoBackLeft", {-2, 0, -2}, 4},   {"GoBackRight", {2, 0, -2}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        CarMovement* car = Load(kEntries);
        // The first frame sets the destination to where the car stands; a step given before it
        // would be overwritten.
        Frames(1);
        engine::InvokeOperation(car->object(), std::string("CarMovement.") + c.op, {});
        const double seconds = glm::length(c.shift) / c.speed;
        // Stops two frames early, when even the slowest car, 2 units per second, still has about
        // 0.07 units to go. This catches a car that arrives too soon.
        Run(seconds - 2 * kStep);
        EXPECT_GT(glm::distance(car->transform().Position(), c.shift), 0.01f);
        // The two frames held back plus one spare for rounding. The position is then compared
        // exactly, so the car must land on its destination and not merely near it, and the 30
        // frames after that must not move it.
        Run(2 * kStep + kStep);
        EXPECT_EQ(car->transform().Position(), c.shift);
        Frames(30);
        EXPECT_EQ(car->transform().Position(), c.shift);
        world.Destroy(&car->object());
    }
}

TEST_F(CarMovementTest, StepsAddUpFromTheLastDestinationAndOnesBeforeTheFirstFrameAreLost) {
    // Defaults: five units at five units per second.
    CarMovement* car = Load("[{}, {}]", 0);
    // Its destination is replaced when the first frame sets it to the car's position, so the car
    // is still at the origin a second later.
    car->GoForwardABit();  // before its first frame
    Frames(1);
    Run(1);
    EXPECT_EQ(car->transform().Position(), glm::vec3(0));

    car->GoForwardABit();
    Run(0.5);
    EXPECT_NEAR(car->transform().Position().z, 2.5f, 1e-3);
    // The destination goes from 5 to 10 and then 15 while the car is at 2.5. The remaining 12.5
    // units take 2.5 seconds at 5 units per second. Counting from the car's position would end
    // short of 15.
    car->GoForwardABit();  // from the last destination, not from where the car is
    car->GoForwardABit();  // twice in one frame: both count
    Run(2.5 + kStep);
    EXPECT_EQ(car->transform().Position(), glm::vec3(0, 0, 15));
}

// The slide covers 5 units at 1 unit per second. The yaw goes from 90 to 10 early on, holds there,
// and returns once less than half a unit is left, at about 4.5 seconds.
TEST_F(CarMovementTest, ASidewaysStepTurnsOutToTenDegreesAndBackNearTheEnd) {
    CarMovement* car = Load(R"([{}, {}, {"speed": 1, "distance": 5}, {}])", 90, 10);
    Frames(1);
    auto* sway = car->object().Find("Body")->Get<CarContinousMovement>();
    const glm::quat initial = car->transform().Rotation();
    car->GoLeftABit();
    // Times of the four milestones, with -1 for not seen yet. Each is noted once, and each waits
    // for the one before it, so the order of the checks in the loop matters.
    double turnedOut = -1, turnBackStarted = -1, turnEnded = -1, swayBack = -1;
    while (world.time().Now() < 8) {
        Frames(1);
        const double now = world.time().Now();
        const float yaw = YawOf(car->object());
        // Distance still to travel, not a direction.
        const float left = glm::distance(car->transform().Position(), glm::vec3(-5, 0, 0));
        if (turnedOut < 0 && std::abs(yaw - 10) < 1e-3) turnedOut = now;
        if (turnedOut >= 0 && turnBackStarted < 0 && std::abs(yaw - 10) > 1e-3) {
            turnBackStarted = now;
            EXPECT_LT(left, 0.5f);  // not before the car is near its destination
            // The car covers 1/60 of a unit per frame, so the first frame below the half-unit mark
            // can be at most that far past it. Together with the check above, this pins the turn
            // back to that very frame.
            EXPECT_GE(left, 0.5f - 1.0f / 60 - 1e-4);
        }
        if (turnedOut >= 0 && turnBackStarted < 0) {
            EXPECT_NEAR(yaw, 10, 1e-3) << now;
        }
        // Turn and idle sway must not run at once; the sway stays switched off for as long as the
        // car reports that it is rotating.
        if (car->isRotating) {
            EXPECT_FALSE(sway->canIdleRotate) << now;
        }
        if (turnBackStarted >= 0 && turnEnded < 0 && !car->isRotating) turnEnded = now;
        if (turnEnded >= 0 && swayBack < 0 && sway->canIdleRotate) swayBack = now;
    }
    // Asserted, not just expected: the comparisons below mean nothing if a milestone still holds
    // -1.
    ASSERT_GT(turnedOut, 0);
    EXPECT_LT(turnedOut, 2);  // while it slides
    ASSERT_GT(turnEnded, 0);
    EXPECT_TRUE(SameRotation(car->transform().Rotation(), initial));
    // The idle sway comes back one second after the turn ends, not along with it.
    EXPECT_NEAR(swayBack - turnEnded, 1, 1e-4);
    EXPECT_EQ(car->transform().Position(), glm::vec3(-5, 0, 0));
    EXPECT_EQ(CountLog("Here"), 1);
}

class SwayTest : public vehicle_test::VehicleTest {};

// The samples fit a smoothstep between -45 and 45 that takes one second each way. At frame 15, t =
// 0.25 and the eased fraction is 3 * 0.0625 - 2 * 0.015625 = 0.15625, which gives -45 + 90 *
// 0.15625 = -30.9375 degrees.
TEST_F(SwayTest, DefaultsSwingFromMinusToPlusFortyFiveAndBackEveryTwoSecondsEasingAtTheEnds) {
    SceneObject* o = world.CreateObject("Car");
    auto* sway = o->AddBehaviour<CarContinousMovement>();
    sway->car = true;
    // Game time t at the end of frame n is n / 60.
    struct Sample {
        int frame;
        float yaw;
    };
    const Sample samples[] = {{15, -30.9375f}, {30, 0}, {60, 45}, {90, 0}, {120, -45}, {180, 45}};
    int frame = 0;
    for (const Sample& s : samples) {
        Frames(s.frame - frame);
        frame = s.frame;
        EXPECT_TRUE(SameRotation(o->transform().Rotation(), Transform::FromEuler({0, s.yaw, 0})))
            << "frame " << frame;
    }
    // Slow at the ends, fast in the middle.
    auto step = [&](int at) {
        // Runs up to frame `at` and measures the change over the following frame. `at` must not
        // lie behind the frames already run, so calls have to go forward in time.
        Frames(at - frame);
        const float before = sway->SwayAngle();
        Frames(1);
        frame = at + 1;
        return std::abs(sway->SwayAngle() - before);
    };
    // Initialised left to right, so frame 238 is measured before frame 270. The first lies just
    // before the turn at t = 4 and moves about 0.22 degrees; the second is at mid-swing and moves
    // about 2.25, so the factor of ten holds by a small margin.
    const float nearEnd = step(238), middle = step(270);
    EXPECT_LT(nearEnd * 10, middle);
}

TEST_F(SwayTest, TheFlagsPickTheAxisTheLastOneWinsAndTheSwitchHoldsIt) {
    struct Case {
        const char* what;
        bool car, boat, helicopter, on;
        glm::vec3 axis;  // zero: the rotation is left alone
    };
    // The later flag wins in the order car, boat, helicopter; the axes do not combine.
    const Case cases[] = {
        {"car", true, false, false, true, {0, 1, 0}},
        {"boat", false, true, false, true, {1, 0, 0}},
        {"helicopter", false, false, true, true, {0, 0, 1}},
        {"car and boat", true, true, false, true, {1, 0, 0}},
        {"all three", true, true, true, true, {0, 0, 1}},
        {"none", false, false, false, true, {0, 0, 0}},
        {"switched off", true, true, true, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneObject* o = world.CreateObject("Vehicle");
        // A tilted start tells an untouched rotation from a replaced one: an active sway
        // overwrites the whole rotation, while no axis or a closed switch leaves these angles as
        // they are.
        const glm::quat start = Transform::FromEuler({5, 6, 7});
        o->transform().SetRotation(start);
        auto* sway = o->AddBehaviour<CarContinousMovement>();
        sway->car = c.car;
        sway->boat = c.boat;
        sway->helicopter = c.helicopter;
        sway->canIdleRotate = c.on;
        // The range stays clear of zero, so at whatever moment a case runs the sway angle is at
        // least 10 degrees and a wrong axis cannot pass as no rotation.
        sway->minRotAngleY = 10;
        sway->maxRotAngleY = 30;
        Frames(7);
        const glm::quat want = c.axis == glm::vec3(0)
                                   ? start
                                   : glm::angleAxis(glm::radians(sway->SwayAngle()), c.axis);
        EXPECT_TRUE(SameRotation(o->transform().Rotation(), want));
        world.Destroy(o);
    }
}

class AbstractFollowerTest : public vehicle_test::VehicleTest {};

TEST_F(AbstractFollowerTest, DrivesAlongItsFacingAndSlowsToAStopAtOneUnitPerSecond) {
    SceneObject* o = world.CreateObject("Truck");
    o->transform().SetRotation(Transform::FromEuler({0, 90, 0}));  // facing +X
    auto* driver = o->AddBehaviour<AbstractFollower>();
    driver->moveSpeed = 3;
    Run(1);
    EXPECT_NEAR(o->transform().Position().x, 3, 1e-4);
    EXPECT_NEAR(o->transform().Position().z, 0, 1e-4);

    engine::InvokeOperation(*o, "AbstractFollower.ReduceTheSpeed", {});
    // At 60 frames per second the speed is 3 - 1/60, about 2.983, before another frame has run.
    EXPECT_FLOAT_EQ(driver->moveSpeed, 3 - static_cast<float>(kStep));  // the first step at once
    double stopped = -1;
    const double from = world.time().Now();
    while (world.time().Now() - from < 4) {
        Frames(1);
        // Compared with exact zero: the speed has to end on 0 and neither hover near it nor go
        // negative.
        if (stopped < 0 && driver->moveSpeed == 0) stopped = world.time().Now() - from;
    }
    EXPECT_NEAR(stopped, 3, 2 * kStep);
    // Three seconds at an average of 1.5 units per second.
    EXPECT_NEAR(o->transform().Position().x, 3 + 4.5, 0.1);
    const glm::vec3 rest = o->transform().Position();
    Run(2);
    EXPECT_EQ(o->transform().Position(), rest);
    EXPECT_EQ(driver->moveSpeed, 0);
}

// A step command as the cars show it.
struct Command {
    // The defaulted equality compares this double exactly, which works because Record rounds times
    // to whole milliseconds.
    double t;  // seconds after the controller's first frame
    std::string car;
    float dz;  // how the command moved the car's destination
    bool operator==(const Command&) const = default;
};
// Lets the test framework print readable commands when two lists differ; it must stay in the
// namespace of Command to be found.
std::ostream& operator<<(std::ostream& os, const Command& c) {
    return os << c.car << " " << c.dz << " at " << c.t;
}

class CarControllerTest : public vehicle_test::VehicleTest {
protected:
    // Both cars start inactive, so it is up to the controller to make them appear. Their entries
    // are default ones, five units at five units per second.
    CarController* Load() {
        world.LoadSceneFromText("Road", R"({"objects": [
            {"name": "Timetable", "behaviours": [{"type": "CarController", "carMovement": ["A", "B"]}]},
            {"name": "A", "active": false, "behaviours": [{"type": "CarMovement", "carDirectionParameters": [{}, {}]}]},
            {"name": "B", "active": false, "position": [3, 0, 0],
             "behaviours": [{"type": "CarMovement", "carDirectionParameters": [{}, {}]}]}]})");
        return world.FindByPath("Timetable")->Get<CarController>();
    }
    // Runs until `seconds` after the first frame, noting the cars' appearance and commands.
    std::vector<Command> Record(double seconds, double& appeared,
                                SceneObject* switchOffAt16 = nullptr) {
        // Time zero is the end of the controller's first frame, and all recorded times count from
        // there.
        Frames(1);
        const double t0 = world.time().Now();
        SceneObject* a = world.FindByPath("A");
        SceneObject* b = world.FindByPath("B");
        std::vector<Command> out;
        // Commands are detected by comparing each car's destination with that of the frame before,
        // so two steps given in one frame would show as one entry with their sum.
        nlohmann::json last[2] = {Watch(*a->Get<CarMovement>(), "desPos"),
                                  Watch(*b->Get<CarMovement>(), "desPos")};
        appeared = -1;
        while (world.time().Now() - t0 < seconds) {
            Frames(1);
            const double t = world.time().Now() - t0;
            // Off at 16 seconds and on again at 17, each matched to a single frame because whole
            // seconds fall on frame boundaries.
            if (switchOffAt16 && std::abs(t - 16) < 1e-6) switchOffAt16->SetActive(false);
            if (switchOffAt16 && std::abs(t - 17) < 1e-6) switchOffAt16->SetActive(true);
            // Must run before the comparison below, which ignores destination changes in the half
            // second after this moment. While it is still -1, that filter lets everything through,
            // so a change before the cars appear would be reported.
            if (appeared < 0 && a->ActiveSelf() && b->ActiveSelf()) appeared = t;
            SceneObject* cars[2] = {a, b};
            for (int i = 0; i < 2; ++i) {
                nlohmann::json now = Watch(*cars[i]->Get<CarMovement>(), "desPos");
                // The first frame of a car sets its destination where it stands.
                if (now != last[i] && t > appeared + 0.5)
                    out.push_back({std::round(t * 1000) / 1000, cars[i]->Name(),
                                   now[2].get<float>() - last[i][2].get<float>()});
                // Updated for filtered changes too; otherwise the destination set on a car's first
                // frame would be reported later as a command.
                last[i] = std::move(now);
            }
        }
        return out;
    }
};

TEST_F(CarControllerTest, CarsAppearAfterASecondAndShuttleOnAThirtySixSecondRound) {
    Load();
    double appeared = 0;
    const auto got = Record(80, appeared);
    EXPECT_NEAR(appeared, 1, 1e-6);
    // The second four are the first four plus 36 seconds: 15 + 36 = 51, 18 + 36 = 54 and so on.
    // Each car goes out and comes back by five units, A starting backwards and B forwards. The
    // next command would fall at 87, past the 80 seconds recorded.
    const std::vector<Command> want = {{15, "A", -5}, {18, "B", 5}, {38, "A", 5}, {41, "B", -5},
                                       {51, "A", -5}, {54, "B", 5}, {74, "A", 5}, {77, "B", -5}};
    EXPECT_EQ(got, want);
}

TEST_F(CarControllerTest, SwitchingTheControllerOffEndsTheTimetableForGood) {
    CarController* c = Load();
    double appeared = 0;
    const auto got = Record(60, appeared, &c->object());
    // B's step at 18 is due after the controller is on again at 17, yet it must not come:
    // switching back on does not resume the round.
    const std::vector<Command> want = {{15, "A", -5}};
    EXPECT_EQ(got, want);
}

class RotateOnMoveTest : public vehicle_test::VehicleTest {};

TEST_F(RotateOnMoveTest, SlidesToItsMarkerSwingingOutAndBackAndAZeroSlideStaysSwungOut) {
    struct Case {
        const char* what;
        float markerZ;
        float endYaw;
        bool endRotating;
    };
    // The ten-unit slide takes 2 of the 3 seconds run, leaving time to swing back. With no
    // distance to cover, the swing out still happens but the return does not, and the rotating
    // flag stays set.
    const Case cases[] = {
        {"a slide of 10 units", 10, 0, false},
        {"a slide of no length", 0, 30, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Objects of the first case stay in the world, so object and marker names must differ per
        // case for the "t1" reference and the path lookup to find the right ones.
        const std::string scene = "Slide" + std::to_string(n++);
        world.LoadSceneFromText(scene, R"({"objects": [
            {"name": ")" + scene + R"(Marker", "position": [0, 0, )" +
                                           std::to_string(c.markerZ) +
                                           R"(]},
            {"name": ")" + scene + R"(", "behaviours": [{"type": "RotateOnMove", "_speed": 5,
             "rotSpeed": 30, "t1": ")" + scene +
                                           R"(Marker", "doMove": true}]}]})");
        SceneObject* o = world.FindByPath(scene);
        auto* slide = o->Get<RotateOnMove>();
        float maxYaw = 0;
        for (int i = 0; i < 3 * 60; ++i) {
            Frames(1);
            const float yaw = YawOf(*o);
            // Readings of 180 and above are swings slightly below zero and must not count as the
            // maximum.
            maxYaw = std::max(maxYaw, yaw < 180 ? yaw : 0);
            // Swung out while well on the way.
            if (c.markerZ > 0 && i == 60) {
                EXPECT_NEAR(yaw, 30, 1e-3);
            }
        }
        EXPECT_NEAR(maxYaw, 30, 1e-3);
        EXPECT_EQ(o->transform().Position(), glm::vec3(0, 0, c.markerZ));
        EXPECT_NEAR(YawOf(*o), c.endYaw, 1e-3);
        EXPECT_EQ(Watch(*slide, "isRotating"), c.endRotating);
    }
}

// The scene data leaves "doMove" out, so this covers its default. Position and rotation are
// compared exactly, as nothing should have touched them.
TEST_F(RotateOnMoveTest, WithoutDoMoveItStaysPut) {
    world.LoadSceneFromText("Still", R"({"objects": [{"name": "Marker", "position": [0, 0, 4]},
        {"name": "Prop", "behaviours": [{"type": "RotateOnMove", "_speed": 5, "rotSpeed": 30,
         "t1": "Marker"}]}]})");
    Run(2);
    SceneObject* o = world.FindByPath("Prop");
    EXPECT_EQ(o->transform().Position(), glm::vec3(0));
    EXPECT_EQ(o->transform().Rotation(), glm::quat(1, 0, 0, 0));
}

class BoxMoveTest : public vehicle_test::VehicleTest {};

TEST_F(BoxMoveTest, CirclesFacingTheBoxAndMovesTheMarkerOnlyWhenTheRayHits) {
    struct Case {
        const char* what;
        bool boxCollider;
        float wallAt;  // along the line from the object to the box, 0.5 halfway; 0: no wall
        bool hit;
    };
    // The ray is as long as the distance from object to box. It therefore reaches the box's
    // collider or a wall in front, but ends before a wall at 1.4 times that distance.
    const Case cases[] = {
        {"the box's own collider", true, 0, true},
        {"nothing in the way", false, 0, false},
        {"a wall halfway", false, 0.5f, true},
        {"a wall just beyond the box", false, 1.4f, false},
    };
    const glm::vec3 boxAt(1, 0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Where the object will stand in the next frame.
        const double t = world.time().Now() + kStep;
        // The object circles the origin at radius 4 with world time as the angle in radians. This
        // holds for one step of kStep from now, so no other frame may run before the one below.
        const glm::vec3 at(4 * std::sin(t), 0, 4 * std::cos(t));
        SceneObject* box = world.CreateObject("Box");
        box->transform().SetPosition(boxAt);
        if (c.boxCollider) box->AddBehaviour<engine::BoxCollider>();
        SceneObject* wall = nullptr;
        if (c.wallAt > 0) {
            wall = world.CreateObject("Wall");
            wall->transform().SetPosition(at + (boxAt - at) * c.wallAt);
            wall->AddBehaviour<engine::BoxCollider>()->size = glm::vec3(0.4f);
        }
        SceneObject* marker = world.CreateObject("Marker");
        // Far from any place a hit could put it, so an unmoved marker is easy to tell.
        marker->transform().SetPosition({9, 9, 9});
        const glm::quat markerTurn = Transform::FromEuler({0, 90, 0});
        marker->transform().SetRotation(markerTurn);
        SceneObject* o = world.CreateObject("Watcher");
        auto* mover = o->AddBehaviour<BoxMove>();
        mover->box = box;
        mover->refBox = marker;
        world.Frame(kStep);
        // Guards the prediction: with a different clock, the expected position and everything
        // derived from it would be wrong.
        ASSERT_NEAR(world.time().Now(), t, 1e-9);

        EXPECT_NEAR(glm::distance(o->transform().Position(), at), 0, 1e-5);
        const glm::vec3 facing = glm::normalize(boxAt - at);
        EXPECT_NEAR(glm::distance(o->transform().Forward(), facing), 0, 1e-5);
        const auto lines = engine::Debug::FrameLines();
        ASSERT_EQ(lines.size(), 1u);
        // The ray starts 0.1 along the world's Z axis, not along the facing; its direction and
        // length are still those from object to box.
        EXPECT_NEAR(glm::distance(lines[0].start, at + glm::vec3(0, 0, 0.1f)), 0, 1e-5);
        EXPECT_NEAR(glm::distance(lines[0].end, lines[0].start + facing * glm::distance(at, boxAt)),
                    0, 1e-4);
        EXPECT_EQ(lines[0].color, glm::vec4(1));

        // A horizontal unit vector at right angles to the line from box to object, then turned by
        // the marker's own rotation. With the object at (0, 0, 4), the cross product gives (-3, 0,
        // -1), normalised to about (-0.95, 0, -0.32); the marker's 90 degrees turn that into
        // (-0.32, 0, 0.95). The marker is placed at that vector itself, with no offset from the
        // box.
        const glm::vec3 side =
            markerTurn * glm::normalize(glm::cross(at - boxAt, glm::vec3(0, 1, 0)));
        const glm::vec3 want = c.hit ? glm::vec3(side.x, 0, side.z) : glm::vec3(9, 9, 9);
        EXPECT_NEAR(glm::distance(marker->transform().Position(), want), 0, 1e-4);

        // Each frame holds its own line only.
        world.Frame(kStep);
        EXPECT_EQ(engine::Debug::FrameLines().size(), 1u);
        // The wall is null in the cases that have none.
        for (SceneObject* x : {box, wall, marker, o})
            if (x) world.Destroy(x);
        Frames(2);
        EXPECT_TRUE(engine::Debug::FrameLines().empty());
    }
}

}  // namespace

namespace {

class TrafficSceneTest : public testing_support::WorldTest {};

// The shipped scene: the rotor spins, the boat sways, the parked car cycles its clips until it is
// shot to pieces, and the timetable's first command backs car A up at 15 seconds.
TEST_F(TrafficSceneTest, EveryVehicleOfTheSceneDoesItsPart) {
    ASSERT_NE(world.LoadSceneNow("Traffic"), nullptr);
    SceneObject* rotor = world.FindByPath("Helicopter/MainRotor");
    SceneObject* boat = world.FindByPath("Boat");
    SceneObject* carA = world.FindByPath("CarA");
    // A Ref rather than a plain pointer, because the car is destroyed during the test and the
    // reference is then checked to be empty. `anims` is a plain pointer and must not be used after
    // that.
    engine::Ref<SceneObject> parked = world.FindByPath("ParkedCar");
    auto* anims = parked->Get<engine::Animator>();
    // Local rotation, so a movement of the helicopter as a whole would not count as the rotor
    // spinning.
    const glm::quat rotorAtStart = rotor->transform().LocalRotation();
    Run(0.1);
    EXPECT_FALSE(SameRotation(rotor->transform().LocalRotation(), rotorAtStart, 1e-3));
    const glm::quat boatEarly = boat->transform().Rotation();
    EXPECT_FALSE(carA->ActiveSelf());
    Run(2);
    EXPECT_FALSE(SameRotation(boat->transform().Rotation(), boatEarly, 1e-4));
    Run(2.4);
    EXPECT_TRUE(carA->ActiveSelf());
    EXPECT_NE(anims->TriggerCount("ChangeClip"), 0);

    // Taken before the shots; an equal count afterwards shows that the wreck no longer changes
    // clips.
    const int pulls = anims->TriggerCount("ChangeClip");
    for (int i = 0; i < 4; ++i) {
        engine::InvokeOperation(*parked, "Car.TakeDamage", 10);
        Frames(3);
    }
    // Counted over the whole world, so a second blast from the repeated hits would show up here.
    EXPECT_EQ(world.FindAll<engine::ParticleSystem>().size(), 2u);  // one blast: fire and smoke
    EXPECT_EQ(anims->TriggerCount("ChangeClip"), pulls);
    Run(0.3);
    EXPECT_FALSE(parked);

    const float z = carA->transform().Position().z;
    // Runs to 17 seconds of world time, two seconds past the command. The tolerance of 0.1 units
    // equals two frames of travel at 3 units per second, room for the command to come slightly
    // late.
    Run(15 - world.time().Now() + 2);
    EXPECT_NEAR(carA->transform().Position().z, z - 6, 0.1);  // 3 units per second, for 2 s
}

}  // namespace
