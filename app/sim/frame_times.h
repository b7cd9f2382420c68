#pragma once
// The wall times of a run's frames, kept in a record of one fixed size however long the run
// lasts: a log-linear histogram of nanoseconds. Times below 256 ns are kept exactly; above, each
// power of two is split into 128 buckets, so a percentile read from it lies within 1/256 (0.4%)
// of the exact one. The count, the mean and the longest frame are exact.
#include <array>
#include <cstddef>
#include <cstdint>

namespace sim {

class FrameTimes {
public:
    // Adds one frame that took `nanoseconds` of wall time.
    void Add(uint64_t nanoseconds);
    // Frames added so far.
    uint64_t Count() const { return count_; }
    // Mean frame time in microseconds; 0 without frames.
    double MeanMicros() const;
    // Longest frame time in microseconds; 0 without frames.
    double MaxMicros() const;
    // Nearest rank, in microseconds: the smallest frame time that at least `share` (0 to 1) of
    // the frames do not exceed, to the precision above; 0 without frames.
    double PercentileMicros(double share) const;

private:
    static constexpr int kExactBits = 8;  // times below 2^8 ns have a bucket each
    static constexpr int kTopBits = 40;   // 2^40 ns is 18 minutes; longer frames share the top
    static constexpr std::size_t kExact = std::size_t{1} << kExactBits;
    static constexpr std::size_t kPerOctave = kExact / 2;
    static constexpr std::size_t kBuckets = kExact + (kTopBits - kExactBits) * kPerOctave;

    static std::size_t Bucket(uint64_t nanoseconds);
    // The middle of a bucket's range of nanoseconds.
    static double Middle(std::size_t bucket);

    std::array<uint64_t, kBuckets> counts_{};
    uint64_t count_ = 0;
    uint64_t sum_ = 0;  // nanoseconds; 584 years of frames before it wraps
    uint64_t min_ = 0, max_ = 0;
};

}  // namespace sim
