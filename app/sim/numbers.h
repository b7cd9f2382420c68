#pragma once
// The command line's numbers: plain decimals, read within the ranges the runner takes.
#include <charconv>
#include <concepts>
#include <string_view>
#include <system_error>
#include <utility>

namespace sim {

// Ranges of the command line's numbers. A run may be long, but not days of game time; a step is
// a frame, so it lies between a very fast and a very slow one.
constexpr double kMaxSeconds = 1'000'000;
constexpr double kMinStep = 0.0001, kMaxStep = 1;
constexpr int kMaxScreenSide = 16384;

// Digits, optionally a point and more digits, and a leading '-' only where `negative` allows it:
// no exponent, no '+', no spaces, no hex, so what the user typed is the number that runs.
bool IsPlainDecimal(std::string_view s, bool fraction, bool negative);
// A plain decimal from `lo` to `hi`.
bool ParseNumber(std::string_view s, double lo, double hi, double& out);

// A plain whole number from `lo` to `hi`.
template <std::integral Int>
bool ParseInteger(std::string_view s, Int lo, Int hi, Int& out) {
    if (!IsPlainDecimal(s, false, std::cmp_less(lo, 0))) return false;
    Int v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

}  // namespace sim
