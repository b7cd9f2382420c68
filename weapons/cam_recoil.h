#pragma once
// The camera's kick: a short random walk of its local position for each shot and each
// explosion, after which the camera jumps back to where the shake began.
#include <glm/glm.hpp>

#include "engine/scene/registry.h"

class CamRecoil : public engine::Behaviour {
    IC_BEHAVIOUR(CamRecoil)
public:
    static inline engine::Ref<CamRecoil> Instance;

    bool shaking = false;          // a shake is running
    glm::vec3 initialPosition{0};  // local position the running shake returns to

    // Shakes for `duration` seconds of game time, one step every 1 / `speed` seconds; each step
    // moves up to `magnitude` × (frame time × `easeFactor`, at most 1) world units.
    void ShakeCamera(float duration, float speed, float magnitude, float easeFactor);

    void Start() override;

private:
    engine::Task Shake(float duration, float speed, float magnitude, float easeFactor);
};
