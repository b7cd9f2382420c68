#include "enemies/health_bar.h"

#include <algorithm>

namespace {
constexpr float kOffsetEaseRate = 30;  // share of the gap closed per second of frame time
}  // namespace

void HealthBar::SetScale(float v) {
    if (v >= 0) scale = v;
}

void HealthBar::EaseYOffset(float target, float deltaTime) {
    const float t = std::clamp(deltaTime * kOffsetEaseRate, 0.0f, 1.0f);
    yOffset += (target - yOffset) * t;
}

IC_REGISTER(HealthBar, t) {
    t.Field("yOffset", &HealthBar::yOffset);
    t.Field("scale", &HealthBar::scale);
    t.Op("SetScale", &HealthBar::SetScale);
}
