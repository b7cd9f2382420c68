#include "engine/scene/random.h"

namespace engine {

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Our own mapping rather than std::uniform_int_distribution: the standard leaves its
    // algorithm open, and runs must repeat across standard libraries.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    uint64_t x;
    do x = gen_();
    while (x >= limit);
    return static_cast<int>(minInclusive + static_cast<int64_t>(x % span));
}

float Random::Range(float minInclusive, float maxInclusive) {
    double u = static_cast<double>(gen_() >> 11) * (1.0 / 9007199254740991.0);  // [0, 1]
    return static_cast<float>(minInclusive + (maxInclusive - minInclusive) * u);
}

}  // namespace engine
