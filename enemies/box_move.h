#pragma once
// A demonstration of ray casts: circles the world origin facing a watched object and, while the
// line of sight to it is blocked or reaches it, sets a marker beside the circle.
#include "engine/scene/registry.h"

class BoxMove : public engine::Behaviour {
    IC_BEHAVIOUR(BoxMove)
public:
    engine::Ref<engine::SceneObject> box;     // watched
    engine::Ref<engine::SceneObject> refBox;  // placed
    float offset = 0;                         // kept for the scene data; unused

    void Update() override;
};
