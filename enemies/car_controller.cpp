#include "enemies/car_controller.h"

#include "enemies/car_movement.h"
#include "engine/scene/range_checks.h"
#include "engine/scene/required.h"
#include "engine/scene/scene_object.h"

namespace {
// Seconds of game time from the first frame to the cars' appearance and to the first command.
constexpr double kBringInDelay = 1;
constexpr double kFirstCommandDelay = 15;
// The waits after each command of one round of the timetable, seconds of game time.
constexpr double kAfterABack = 3, kAfterBForward = 20, kAfterAForward = 3, kAfterBBack = 10;
constexpr int kCarA = 0, kCarB = 1;
}  // namespace

IC_REGISTER(CarController, t) {
    t.Field("carMovement", &CarController::carMovement);
}

void CarController::Start() {
    StartSequence(Timetable());
}

engine::Task CarController::Timetable() {
    // The cars come in on their own sequence.
    StartSequence(BringIn());
    // The first command comes a while after the first frame.
    co_await engine::WaitSeconds(kFirstCommandDelay);
    // Then the same round for ever: A back, B forward, A forward, B back.
    for (;;) {
        StartSequence(Command(kCarA, &CarMovement::GoBackABit));
        co_await engine::WaitSeconds(kAfterABack);
        StartSequence(Command(kCarB, &CarMovement::GoForwardABit));
        co_await engine::WaitSeconds(kAfterBForward);
        StartSequence(Command(kCarA, &CarMovement::GoForwardABit));
        co_await engine::WaitSeconds(kAfterAForward);
        StartSequence(Command(kCarB, &CarMovement::GoBackABit));
        co_await engine::WaitSeconds(kAfterBBack);
    }
}

engine::Task CarController::BringIn() {
    co_await engine::WaitSeconds(kBringInDelay);
    for (const auto& car : carMovement)
        engine::Required(car, "carMovement").object().SetActive(true);
}

engine::Task CarController::Command(int index, void (CarMovement::*step)()) {
    CarMovement& car =
        engine::Required(engine::ElementAt(carMovement, index, "carMovement"), "carMovement");
    (car.*step)();
    co_await engine::NextFrame{};
}
