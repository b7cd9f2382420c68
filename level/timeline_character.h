#pragma once
// Shows, inside a cutscene, the model of the character the player chose in the shop.
#include <vector>

#include "engine/scene/registry.h"

class TimelineCharacter : public engine::Behaviour {
    IC_BEHAVIOUR(TimelineCharacter)
public:
    // One model per entry of the character list, in shop order.
    std::vector<engine::Ref<engine::SceneObject>> characters;

    void OnEnable() override;
};
