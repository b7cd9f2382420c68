#include "enemies/car_movement.h"

#include "enemies/car_continous_movement.h"
#include "enemies/scripted_motion.h"
#include "engine/scene/log.h"
#include "engine/scene/range_checks.h"
#include "engine/scene/required.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace {
// The heading a car turns out to on a sideways step, degrees about the world vertical.
constexpr float kCarTurnYaw = 10;
// Distance from the destination at which a turned-out car turns back, world units.
constexpr float kCarTurnBackDistance = 0.5f;
// Distance at which the car is put on its destination, world units.
constexpr float kCarArriveDistance = 0.01f;
// Seconds of game time after a turn before the idle sway resumes.
constexpr double kSwayResumeDelay = 1;
}  // namespace

void CarDirectionalParams::Describe(engine::RecordBuilder<CarDirectionalParams>& r) {
    r.Field("directionName", &CarDirectionalParams::directionName)
        .Field("speed", &CarDirectionalParams::speed)
        .Field("distance", &CarDirectionalParams::distance);
}

IC_REGISTER(CarMovement, t) {
    t.Field("carDirectionParameters", &CarMovement::carDirectionParameters);
    t.Field("rotSpeed", &CarMovement::rotSpeed);
    t.State("isRotating", &CarMovement::isRotating);
    t.State("desPos", &CarMovement::desPos);
    t.State("doMove", &CarMovement::doMove);
    t.State("doTurn", &CarMovement::doTurn);
    t.State("position", [](const CarMovement& c) {
        return engine::FieldCodec<glm::vec3>::Save(c.transform().Position());
    });
    t.State("yaw", [](const CarMovement& c) { return Yaw(c.transform().Rotation()); });
    t.Op("GoForwardABit", &CarMovement::GoForwardABit);
    t.Op("GoBackABit", &CarMovement::GoBackABit);
    t.Op("GoLeftABit", &CarMovement::GoLeftABit);
    t.Op("GoRightABit", &CarMovement::GoRightABit);
    t.Op("GoForwardRight", &CarMovement::GoForwardRight);
    t.Op("GoForwardLeft", &CarMovement::GoForwardLeft);
    t.Op("GoBackLeft", &CarMovement::GoBackLeft);
    t.Op("GoBackRight", &CarMovement::GoBackRight);
}

void CarMovement::Start() {
    // The first command shifts desPos from here; left at its initial zero, the destination would
    // be measured from the world origin.
    desPos = transform().Position();
    carContinousMovement = object().GetInChildren<CarContinousMovement>();
}

// Both axes take the full distance, so a diagonal step of 5 covers about 7.07 units. Two forward
// commands of 5 in quick succession put the destination 10 ahead. A straight step leaves doTurn as
// it is, so it does not call off a turn already asked for.
void CarMovement::Step(int entry, float dx, float dz, bool turn) {
    const CarDirectionalParams& p =
        engine::ElementAt(carDirectionParameters, entry, "carDirectionParameters");
    _speed = p.speed;
    desPos.x += dx * p.distance;
    desPos.z += dz * p.distance;
    doMove = true;
    if (turn) doTurn = true;
}

void CarMovement::GoForwardABit() {
    Step(0, 0, 1, false);
}
void CarMovement::GoBackABit() {
    Step(1, 0, -1, false);
}
void CarMovement::GoLeftABit() {
    Step(2, -1, 0, true);
}
void CarMovement::GoRightABit() {
    Step(3, 1, 0, true);
}
void CarMovement::GoForwardRight() {
    Step(1, 1, 1, false);
}
void CarMovement::GoForwardLeft() {
    Step(1, -1, 1, false);
}
void CarMovement::GoBackLeft() {
    Step(1, -1, -1, false);
}
void CarMovement::GoBackRight() {
    Step(1, 1, -1, false);
}

void CarMovement::Update() {
    if (!doMove) return;
    // Towards the destination at the car's speed.
    const float left = StepTowards(world().time(), transform(), desPos, _speed);
    // Near the end the swerve no longer holds: the car turns back to its heading.
    if (left < kCarTurnBackDistance) doTurn = false;
    // Close enough is there: the car snaps onto the point and stops.
    if (left < kCarArriveDistance) {
        transform().SetPosition(desPos);
        doMove = false;
    } else if (!isRotating && doTurn) {
        StartSequence(Turn());
    }
}

engine::Task CarMovement::Turn() {
    // The idle sway stops while the car swerves.
    engine::Log::Info("Here");
    const glm::quat initial = transform().Rotation();
    isRotating = true;
    engine::Required(carContinousMovement, "carContinousMovement").canIdleRotate = false;
    // Out to the swerve, held while doTurn is, and back.
    co_await SwingOutAndBack(world().time(), transform(), kCarTurnYaw, initial, rotSpeed, doTurn);
    // The sway resumes a moment after the car is straight again.
    isRotating = false;
    co_await engine::WaitSeconds(kSwayResumeDelay);
    engine::Required(carContinousMovement, "carContinousMovement").canIdleRotate = true;
}
