#pragma once
// Spins a helicopter's rotors every frame, at the game's pace: the main rotor about its own
// vertical axis, the tail rotor about its own sideways axis.
#include "engine/scene/registry.h"

class Helicopter : public engine::Behaviour {
    IC_BEHAVIOUR(Helicopter)
public:
    float rotSpeed = 0;  // degrees per second of game time, both rotors; negative spins backwards
    engine::Ref<engine::SceneObject> mainRotor;
    engine::Ref<engine::SceneObject> tailRotor;

    void Update() override;
};
