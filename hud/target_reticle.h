#pragma once
// The ring over the enemy the gun is on: it follows, on screen, the aim point the aim assist
// chose, while that enemy is marked (standing and alive), so the player sees which soldier the
// next rounds go to. It takes no touches.
#include "engine/scene/registry.h"

namespace engine {
class Canvas;
class RectTransform;
}  // namespace engine

class TargetReticle : public engine::Behaviour {
    IC_BEHAVIOUR(TargetReticle)
public:
    engine::Ref<engine::RectTransform> reticle;  // a direct child of `canvas`, centre-anchored
    engine::Ref<engine::Canvas> canvas;

    // Set each frame from the aim assist's choice; shown only over a marked enemy in front of
    // the camera.
    void LateUpdate() override;
};
