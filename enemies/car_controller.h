#pragma once
// The timetable of a pair of background cars: they appear a second in, and from 15 seconds on
// car A backs up and drives forward again while car B drives forward and backs up, for ever.
#include <vector>

#include "engine/scene/registry.h"

class CarMovement;

class CarController : public engine::Behaviour {
    IC_BEHAVIOUR(CarController)
public:
    std::vector<engine::Ref<CarMovement>> carMovement;  // A is element 0, B element 1

    void Start() override;

private:
    engine::Task Timetable();
    engine::Task BringIn();
    // Gives car `index` the step command `step`; the sequence ends a frame later.
    engine::Task Command(int index, void (CarMovement::*step)());
};
