#pragma once
// A development aid that ships with the game, not a test, for bars drawn in the world instead of
// on the canvas: keeps its object square to the camera's view and writes the vectors it turned by
// to the log, so a scene author can see why a bar looks skewed. The game's bars do not use it.
// The type keeps the name WorldHealthBarTest, which scene data know it by.
#include "engine/scene/registry.h"
#include "engine/scene/view.h"

class WorldHealthBarTest : public engine::Behaviour {
    IC_BEHAVIOUR(WorldHealthBarTest)
public:
    engine::Ref<engine::Camera> cam;  // the camera to face; the main camera when not set

    void LateUpdate() override;
};
