/*
 * Refuses or clamps integers outside their range: a failed check is logged or thrown, while a sum
 * is held at the limits.
 */
#include "engine/scene/range_checks.h"

#include <limits>

#include "engine/scene/log.h"

namespace engine {

bool InRange(std::string_view operation, std::string_view what, int64_t value, int64_t lo,
             int64_t hi) {
    if (value >= lo && value <= hi) return true;
    Log::Error(std::string(operation) + ": " + std::string(what) + " " + std::to_string(value) +
               " is outside " + std::to_string(lo) + ".." + std::to_string(hi) + "; refused");
    return false;
}

namespace detail {
void ThrowNoElement(std::string_view list, int64_t index) {
    throw MissingReference(std::string(list) + " has no element " + std::to_string(index));
}
}  // namespace detail

int32_t SaturatingAdd(int32_t a, int32_t b, bool* held) {
    // Widening first keeps the sum exact: 2147483647 + 1 is 2147483648 here, above hi, so
    // 2147483647 is returned.
    const int64_t sum = static_cast<int64_t>(a) + b;
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    const bool out = sum < lo || sum > hi;
    // Written on every call, so a sum that fits overwrites an earlier true.
    if (held) *held = out;
    return static_cast<int32_t>(sum < lo ? lo : sum > hi ? hi : sum);
}

}  // namespace engine
