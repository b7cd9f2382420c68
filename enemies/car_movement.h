#pragma once
// A scenery car driven by step commands: each one shifts its destination along the world axes
// and the car drives there in a straight line. On a sideways step it turns its nose out to a
// fixed heading while it slides and turns back near the end, pausing its idle sway meanwhile.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/registry.h"

class CarContinousMovement;

// Speed and length of one step direction.
struct CarDirectionalParams {
    std::string directionName;  // a label for the scene data only
    float speed = 5;            // world units per second of game time
    float distance = 5;         // world units
    static void Describe(engine::RecordBuilder<CarDirectionalParams>& r);
};

class CarMovement : public engine::Behaviour {
    IC_BEHAVIOUR(CarMovement)
public:
    // 0 forward, 1 back (and every diagonal step), 2 left, 3 right.
    std::vector<CarDirectionalParams> carDirectionParameters;
    float rotSpeed = 0;  // each frame of a turn closes frame time × rotSpeed of the angle left
    bool isRotating = false;  // a turn is running (up to its last second's wait)

    // Step commands: each moves the destination on from the last one, not from the car.
    void GoForwardABit();   // z + distance of entry 0
    void GoBackABit();      // z − distance of entry 1
    void GoLeftABit();      // x − distance of entry 2, with a turn
    void GoRightABit();     // x + distance of entry 3, with a turn
    void GoForwardRight();  // x + d, z + d, d of entry 1
    void GoForwardLeft();   // x − d, z + d
    void GoBackLeft();      // x − d, z − d
    void GoBackRight();     // x + d, z − d

    void Start() override;
    void Update() override;

private:
    // Shifts the destination by (dx, dz) times the distance of `entry`, at its speed.
    void Step(int entry, float dx, float dz, bool turn);
    engine::Task Turn();

    float _speed = 5;
    glm::vec3 desPos{0};
    bool doTurn = false;  // stay turned out; cleared near the destination
    bool doMove = false;  // travelling to desPos
    engine::Ref<CarContinousMovement> carContinousMovement;
};
