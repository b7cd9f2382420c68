#pragma once
// Slides the covering bars over the screen while the level moves to the next patch, and back.
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"
#include "engine/ui/ui.h"

class Fader : public engine::Behaviour {
    IC_BEHAVIOUR(Fader)
public:
    static inline engine::Ref<Fader> Instance;

    std::vector<engine::Ref<engine::RectTransform>> bars;
    std::vector<glm::vec2> animatedPositoins;  // covered, by bar index
    std::vector<glm::vec2> defaultPositions;   // open, by bar index
    float animationTime = 1;                   // seconds per bar move
    engine::EventHook OnClose;
    engine::EventHook OnOpen;

    // Covers the screen now and uncovers it `duration` seconds of game time later.
    void FadeInOut(float duration);
    // Moves every bar towards its covered (true) or open (false) position.
    void DoAnimate(bool status);

    void Awake() override;

private:
    engine::Task CoverAndUncover(float duration);
};
