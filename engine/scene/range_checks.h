#pragma once
// Numbers that come from data (scene files, hooks, the runner, the store) before they index,
// size or count anything: an integer outside its range is refused with one error line naming
// the operation and the value, a counter is held at the 32-bit limits instead of wrapping, and a
// float becomes a whole number only inside the range its user can take.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/ref.h"

namespace engine {

// True when lo <= value <= hi. Otherwise writes one error line
// "<operation>: <what> <value> is outside <lo>..<hi>; refused" and returns false.
bool InRange(std::string_view operation, std::string_view what, int64_t value, int64_t lo,
             int64_t hi);

namespace detail {
[[noreturn]] void ThrowNoElement(std::string_view list, int64_t index);
}

// Entry `index` of a list set in scene data. A list too short for it is a configuration fault
// that stops the operation: throws MissingReference "<list> has no element <index>".
template <class T>
T& ElementAt(std::vector<T>& list, int64_t index, std::string_view listName) {
    if (index < 0 || static_cast<uint64_t>(index) >= list.size())
        detail::ThrowNoElement(listName, index);
    return list[static_cast<std::size_t>(index)];
}
template <class T>
const T& ElementAt(const std::vector<T>& list, int64_t index, std::string_view listName) {
    return ElementAt(const_cast<std::vector<T>&>(list), index, listName);
}

// a + b held at the 32-bit limits; `*held` (when given) tells whether it had to be.
int32_t SaturatingAdd(int32_t a, int32_t b, bool* held = nullptr);

// `value` cut towards zero to a whole number and held in lo..hi (NaN gives lo). The plain cast
// is undefined for anything the target type cannot hold.
template <class I>
I TruncateInRange(double value, I lo, I hi) {
    if (!(value >= static_cast<double>(lo))) return lo;
    if (value >= static_cast<double>(hi)) return hi;
    return static_cast<I>(std::trunc(value));
}

// `value` as a float, held to the float range (NaN stays NaN). A double beyond that range has no
// float to become: the plain conversion is undefined.
inline float HeldToFloat(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(value > kMax ? kMax : value < -kMax ? -kMax : value);
}

}  // namespace engine
