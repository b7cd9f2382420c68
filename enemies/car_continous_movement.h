#pragma once
// The idle sway of a vehicle: its heading, roll or pitch eases back and forth between two angles,
// slowing at both ends. A car's turn pauses it while it holds the wheel.
#include "engine/scene/registry.h"

class CarContinousMovement : public engine::Behaviour {
    IC_BEHAVIOUR(CarContinousMovement)
public:
    bool car = false;          // sway about the vertical axis
    bool boat = false;         // about the sideways (X) axis
    bool helicopter = false;   // about the forward (Z) axis; with several set, the last one wins
    float speed = 1;           // sways per second (one way): a full swing takes 2 / speed seconds
    float minRotAngleY = -45;  // degrees
    float maxRotAngleY = 45;   // degrees
    bool canIdleRotate = true;

    // The angle the sway sets now, degrees.
    float SwayAngle() const;

    void Update() override;
};
