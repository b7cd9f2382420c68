#pragma once
// Slides once to a marker, swinging its nose out to a fixed heading on the way and back near the
// end. Arriving with no swing under way starts one more that stays out: nothing ends it after
// the slide.
#include <glm/glm.hpp>

#include "engine/scene/registry.h"

class RotateOnMove : public engine::Behaviour {
    IC_BEHAVIOUR(RotateOnMove)
public:
    float _speed = 0;    // world units per second of game time
    float rotSpeed = 0;  // each frame of a swing closes frame time × rotSpeed of the angle left
    engine::Ref<engine::SceneObject> t1;  // the marker to slide to
    engine::Ref<engine::SceneObject> t2;  // kept for the scene data; unused
    bool doTurn = false;                  // hold the swing out

    void Start() override;
    void Update() override;

private:
    engine::Task Turn();

    bool isRotating = false;
    glm::vec3 desPos{0};
    bool doMove = false;  // set in the scene data: slide from the first frame on
};
