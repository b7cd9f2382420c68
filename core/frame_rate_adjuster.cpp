/*
 * Hands the scene's `targetFrameRate` to the platform once, in Start; later changes stay unsent.
 */
#include "core/frame_rate_adjuster.h"

#include "engine/scene/world.h"

IC_REGISTER(FrameRateAdjuster, t) {
    t.Field("targetFrameRate", &FrameRateAdjuster::targetFrameRate);
}

void FrameRateAdjuster::Start() {
    world().platform().SetTargetFrameRate(targetFrameRate);
}
