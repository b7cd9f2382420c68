#pragma once
// Game time, real time and the time scale of the current frame.
#include <cstdint>

namespace engine {

// Game time is a sum of frame steps in floating point, so a span meant to be exactly N seconds
// measures a hair over or under N; every comparison of a span with a limit allows this much.
inline constexpr double kTimeTolerance = 1e-6;

// "More than `limit` seconds": past the limit by more than the tolerance.
constexpr bool TimeMoreThan(double span, double limit) {
    return span > limit + kTimeTolerance;
}
// "At most `limit` seconds": exactly the spans that are not more than the limit.
constexpr bool TimeAtMost(double span, double limit) {
    return !TimeMoreThan(span, limit);
}
// "At least `limit` seconds" (a wait has run out): short of the limit by no more than the
// tolerance.
constexpr bool TimeAtLeast(double span, double limit) {
    return span >= limit - kTimeTolerance;
}

class Time {
public:
    // Game time at the current frame, seconds (scaled).
    double Now() const { return gameTime_; }
    // Real time since start, seconds (unscaled).
    double RealNow() const { return realTime_; }
    // Scaled frame time of the current frame, seconds.
    float DeltaTime() const { return deltaTime_; }
    // Unscaled frame time of the current frame, seconds.
    float UnscaledDeltaTime() const { return unscaledDeltaTime_; }
    // The fixed physics step, seconds of game time.
    float FixedDeltaTime() const { return fixedDeltaTime_; }
    void SetFixedDeltaTime(float seconds) { fixedDeltaTime_ = seconds; }
    // Multiplier from real to game time.
    // Set through World::SetTimeScale, which also tells the observers.
    float TimeScale() const { return timeScale_; }
    // Frames begun since start (the first frame is 1).
    uint64_t FrameCount() const { return frameCount_; }

    // Starts a frame whose real duration is `unscaledSeconds`.
    void BeginFrame(double unscaledSeconds);

private:
    friend class World;
    void SetTimeScale(float scale);

    double gameTime_ = 0;
    double realTime_ = 0;
    float deltaTime_ = 0;
    float unscaledDeltaTime_ = 0;
    float fixedDeltaTime_ = 0.02f;
    float timeScale_ = 1;
    uint64_t frameCount_ = 0;
};

// Where frame durations come from.
class Clock {
public:
    virtual ~Clock() = default;
    // Real seconds the next frame covers.
    virtual double NextFrameSeconds() = 0;
};

// A clock that advances by the same step every frame, for headless runs and tests.
class FixedStepClock : public Clock {
public:
    explicit FixedStepClock(double step = 1.0 / 60.0) : step_(step) {}
    double NextFrameSeconds() override { return step_; }
    double Step() const { return step_; }

private:
    double step_;
};

// A clock that reads the machine's monotonic clock, for the window.
class RealClock : public Clock {
public:
    RealClock();
    double NextFrameSeconds() override;

private:
    double last_;
};

}  // namespace engine
