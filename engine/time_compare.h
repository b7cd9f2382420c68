#pragma once
// Game time is a sum of frame steps, so a time that should equal a deadline can land a hair
// either side of it. Rules written as "strictly before" or "strictly after" go through these
// two, with one tolerance, so that they never flip with rounding.
namespace engine {

// Seconds within which two game times count as equal.
inline constexpr double kTimeTolerance = 1e-9;

// True when time `a` is strictly before time `b` (seconds).
inline bool TimeBefore(double a, double b) {
    return a < b - kTimeTolerance;
}
// True when time `a` is strictly after time `b` (seconds).
inline bool TimeAfter(double a, double b) {
    return a > b + kTimeTolerance;
}

}  // namespace engine
