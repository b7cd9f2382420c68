#include "weapons/continous_moving_cam.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace {
// Share of the frame's sway applied per second of frame time: at 60 frames per second a tenth.
constexpr float kSwayEaseRate = 6;
}  // namespace

IC_REGISTER(ContinousMovingCam, t) {
    t.Field("frequency", &ContinousMovingCam::frequency);
    t.Field("magnitude", &ContinousMovingCam::magnitude);
    t.State("initialZVal", &ContinousMovingCam::initialZVal);
}

void ContinousMovingCam::Start() {
    initialZVal = transform().LocalPosition().z;
}

void ContinousMovingCam::Update() {
    const engine::Time& time = world().time();
    const double t = time.Now();
    const float k = std::clamp(time.DeltaTime() * kSwayEaseRate, 0.0f, 1.0f);
    if (k <= 0) return;  // a paused frame moves nothing, so it writes nothing
    glm::vec3 p = transform().LocalPosition();
    p.x += 0.5f * magnitude * static_cast<float>(std::cos(2.0 * frequency * t)) * k;
    p.y += magnitude * static_cast<float>(std::sin(frequency * t)) * k;
    p.z += (initialZVal - p.z) * k;
    transform().SetLocalPosition(p);
}
