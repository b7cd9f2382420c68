#include "engine/scene/time.h"

#include <chrono>
#include <cmath>

#include "engine/scene/range_checks.h"
#include "engine/scene/world.h"

namespace engine {

void Time::SetTimeScale(float scale) {
    // Negative, NaN and infinite scales would run game time backwards or poison it.
    timeScale_ = std::isfinite(scale) && scale > 0 ? scale : 0;
}

void Time::BeginFrame(double unscaledSeconds) {
    // A clock that stepped back or broke must not move time backwards.
    if (!std::isfinite(unscaledSeconds) || unscaledSeconds < 0) unscaledSeconds = 0;
    ++frameCount_;
    unscaledDeltaTime_ = HeldToFloat(unscaledSeconds);
    deltaTime_ = HeldToFloat(unscaledSeconds * timeScale_);
    realTime_ += unscaledSeconds;
    gameTime_ += unscaledSeconds * static_cast<double>(timeScale_);
}

namespace {
double MonotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

RealClock::RealClock() : last_(MonotonicSeconds()) {}

double RealClock::NextFrameSeconds() {
    double now = MonotonicSeconds();
    double dt = now - last_;
    last_ = now;
    // A stall (debugger, window drag) must not become one giant step.
    return dt > 0.25 ? 0.25 : dt;
}

}  // namespace engine
