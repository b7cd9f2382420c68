#pragma once
// The one seedable random source, so that headless runs repeat exactly.
#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    explicit Random(uint64_t seed = 1) : gen_(seed) {}
    void Seed(uint64_t seed) { gen_.seed(seed); }
    // A uniform integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    int Range(int minInclusive, int maxExclusive);
    // A uniform float in [minInclusive, maxInclusive].
    float Range(float minInclusive, float maxInclusive);
    // A uniform float in [0, 1].
    float Value() { return Range(0.0f, 1.0f); }
    std::mt19937_64& Generator() { return gen_; }

private:
    std::mt19937_64 gen_;
};

}  // namespace engine
