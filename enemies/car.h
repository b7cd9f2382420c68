#pragma once
// A destructible car. A changeable one also pulls its animation controller on to the next clip
// on a timer while it is active; the first hit ends that for as long as the car stays on.
#include <cstdint>
#include <vector>

#include "enemies/destructible_vehicle.h"

namespace engine {
class Animator;
}

struct CarAnimationSettings {
    float clipDelay = 0;  // seconds of game time before the next "ChangeClip"
    static void Describe(engine::RecordBuilder<CarAnimationSettings>& r);
};

class Car : public DestructibleVehicle {
    IC_BEHAVIOUR(Car)
public:
    bool isChangeable = false;
    engine::Ref<engine::Animator> _animator;  // receives "ChangeClip"
    std::vector<CarAnimationSettings> carAnimationSettings;

    void OnEnable() override;

private:
    // Each round of the cycle is a sequence of its own, started by the one before it.
    void StartClipCycle();
    engine::Task ClipCycle();
    // Entry of carAnimationSettings being waited on; kept across deactivation, never reset.
    int32_t currentClipIndex = 0;
};
