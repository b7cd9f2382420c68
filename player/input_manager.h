#pragma once
// The touch area: turns pointer presses, drags and releases into a hold flag and a pointer
// position. Put it on a full-screen widget that takes input (for example a transparent Image).
#include <glm/glm.hpp>

#include "engine/scene/registry.h"
#include "engine/ui/ui.h"

class InputManager : public engine::Behaviour, public engine::PointerReceiver {
    IC_BEHAVIOUR(InputManager)
public:
    float clickThreshold = 0.1f;  // seconds a tap keeps the hold after the release
    bool onHold = false;
    glm::vec2 pointerPosition{0};  // screen pixels

    void OnPointerDown(const engine::PointerEventData& e) override;
    void OnDrag(const engine::PointerEventData& e) override;
    void OnPointerUp(const engine::PointerEventData& e) override;

    void Update() override;

private:
    double timeSinceStart = 0;  // game time of the last press, seconds
    double lastClickTime = 0;   // game time of the last tap's release, seconds
    bool clickStarted = false;
};
