#include "app/sim/frame_times.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace sim {

std::size_t FrameTimes::Bucket(uint64_t ns) {
    if (ns < kExact) return static_cast<std::size_t>(ns);
    ns = std::min<uint64_t>(ns, (uint64_t{1} << kTopBits) - 1);
    // Within the octave [2^e, 2^(e+1)) the top kExactBits bits of the time pick the bucket.
    const int e = std::bit_width(ns) - 1;
    const uint64_t top = ns >> (e - kExactBits + 1);  // kPerOctave to 2 * kPerOctave - 1
    return kExact + static_cast<std::size_t>(e - kExactBits) * kPerOctave +
           static_cast<std::size_t>(top - kPerOctave);
}

double FrameTimes::Middle(std::size_t bucket) {
    if (bucket < kExact) return static_cast<double>(bucket);
    const std::size_t octave = (bucket - kExact) / kPerOctave;
    const int shift = static_cast<int>(octave) + 1;
    // Shifted in 64 bits: size_t has 32 in the browser, and the top octaves need 40.
    const uint64_t first = uint64_t{kPerOctave + (bucket - kExact) % kPerOctave} << shift;
    const uint64_t width = uint64_t{1} << shift;
    return static_cast<double>(first) + static_cast<double>(width - 1) / 2;
}

void FrameTimes::Add(uint64_t ns) {
    ++counts_[Bucket(ns)];
    min_ = count_ == 0 ? ns : std::min(min_, ns);
    max_ = std::max(max_, ns);
    sum_ += ns;
    ++count_;
}

double FrameTimes::MeanMicros() const {
    return count_ ? static_cast<double>(sum_) / static_cast<double>(count_) / 1000 : 0;
}

double FrameTimes::MaxMicros() const {
    return static_cast<double>(max_) / 1000;
}

double FrameTimes::PercentileMicros(double share) const {
    if (count_ == 0) return 0;
    const double wanted = std::ceil(std::clamp(share, 0.0, 1.0) * static_cast<double>(count_));
    const uint64_t rank = std::max<uint64_t>(static_cast<uint64_t>(wanted), 1);
    uint64_t seen = 0;
    std::size_t b = 0;
    for (; b + 1 < kBuckets; ++b) {
        seen += counts_[b];
        if (seen >= rank) break;
    }
    // The bucket's middle may lie past the frames in it: the shortest and longest frame bound it.
    const double ns = std::clamp(Middle(b), static_cast<double>(min_), static_cast<double>(max_));
    return ns / 1000;
}

}  // namespace sim
