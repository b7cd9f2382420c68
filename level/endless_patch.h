#pragma once
// An endless stretch of ground from three equal segments: they slide along world Z under a player
// who stays in place, and the segment the player has left behind is moved to the far end of the
// row.
#include "engine/scene/registry.h"

class EndlessPatch : public engine::Behaviour {
    IC_BEHAVIOUR(EndlessPatch)
public:
    // The three segments, laid end to end along Z.
    engine::Ref<engine::SceneObject> patch0, patch1, patch2;
    float patchLenght = 0;  // world units along Z: the spacing of a recycled segment
    float moveSpeed = 0;    // world units per second of game time
    engine::Ref<engine::SceneObject> player;  // its Z decides when a segment is recycled
    bool moveOpposite = false;                // false: the segments slide towards +Z

    void Update() override;
};
