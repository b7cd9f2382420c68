#pragma once
// A development aid that ships with the game, not a test: keeps a screen rectangle over a world
// object, placed from the object's viewport point on the rectangle's canvas. The game's bars do
// not use it. The type keeps the name BarTest, which scene data know it by.
#include <glm/glm.hpp>

#include "engine/scene/registry.h"
#include "engine/ui/ui.h"

class BarTest : public engine::Behaviour {
    IC_BEHAVIOUR(BarTest)
public:
    engine::Ref<engine::RectTransform> healthBar;  // the rectangle that follows
    engine::Ref<engine::SceneObject> box;          // the world object it follows
    glm::vec2 offsetVector{0};                     // canvas units

    void Update() override;
};
