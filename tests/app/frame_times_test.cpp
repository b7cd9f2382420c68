// The runner's record of frame times: fixed in size however long the run, and its figures within
// the precision the README states.
#include "app/sim/frame_times.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/allocation_counter.h"

namespace {

// The exact nearest-rank percentile of `ns`, in microseconds.
double ExactMicros(std::vector<uint64_t> ns, double share) {
    // Sorts its own copy, so the caller's frames keep their order. The list must not be empty, as
    // an element is read in every case.
    std::sort(ns.begin(), ns.end());
    // Ranks count from 1. For eight frames a share of 0.5 gives rank 4, the element at index 3. A
    // share of 0 gives rank 0, which the next line raises to 1, the shortest frame.
    const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(ns.size())));
    return static_cast<double>(ns[std::max<std::size_t>(rank, 1) - 1]) / 1000;
}

TEST(FrameTimesTest, PercentilesLieWithinOneIn256OfTheExactOnesAndTheRestIsExact) {
    struct Case {
        const char* what;
        // Called only inside the loop, so the random cases draw from the one sequence in table
        // order; moving them changes their numbers.
        std::function<std::vector<uint64_t>()> frames;
    };
    // A fixed pseudo-random sequence, so a failure repeats.
    uint64_t state = 12345;
    // Unsigned overflow wraps by definition. The shift drops the low bits, which repeat soonest in
    // this kind of generator, and leaves 31 bits, enough for the ranges taken below.
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    };
    const Case cases[] = {
        {"one frame", [] { return std::vector<uint64_t>{16'666'667}; }},
        {"every frame alike", [] { return std::vector<uint64_t>(1000, 1'234'567); }},
        {"short times are kept to the nanosecond",
         [] { return std::vector<uint64_t>{0, 1, 5, 200, 255, 255, 256, 257}; }},
        {"a spread from a microsecond to 20 ms",
         [&] {
             std::vector<uint64_t> v;
             for (int i = 0; i < 100'000; ++i) v.push_back(1000 + next() % 20'000'000);
             return v;
         }},
        {"steady frames with 2% stalls",
         [&] {
             // 100 of the 5000 frames stall, so the 0.9 share falls among the steady frames and
             // the 0.99 share among the stalls.
             std::vector<uint64_t> v;
             for (int i = 0; i < 5000; ++i)
                 v.push_back(i % 50 == 7 ? 48'000'000 + next() % 4'000'000
                                         : 2'000'000 + next() % 100'000);
             return v;
         }},
        {"frames of up to 18 minutes",
         [] {
             // The last value is about 1,100 seconds, the longest time here still held to the
             // tolerance.
             return std::vector<uint64_t>{3'000'000, uint64_t{1} << 39, (uint64_t{1} << 40) - 1};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint64_t> ns = c.frames();
        sim::FrameTimes t;
        for (uint64_t v : ns) t.Add(v);
        ASSERT_EQ(t.Count(), ns.size());
        double sum = 0;
        for (uint64_t v : ns) sum += static_cast<double>(v);
        EXPECT_NEAR(t.MeanMicros(), sum / static_cast<double>(ns.size()) / 1000, 1e-6);
        EXPECT_DOUBLE_EQ(t.MaxMicros(), ExactMicros(ns, 1));
        for (const double share : {0.0, 0.01, 0.5, 0.9, 0.99, 0.999, 1.0}) {
            const double exact = ExactMicros(ns, share);
            // Times under 256 ns must match exactly, and the 1e-9 below only absorbs rounding.
            // From there the allowance grows with the time: a frame of 16,666.667 microseconds may
            // be off by about 65.
            const double tolerance = exact < 0.256 ? 0 : exact / 256;
            EXPECT_NEAR(t.PercentileMicros(share), exact, tolerance + 1e-9)
                << "at the share " << share;
        }
    }
    // Longer frames share the top bucket; the longest is still exact.
    sim::FrameTimes stalled;
    for (uint64_t v : {uint64_t{1} << 41, uint64_t{1} << 42}) stalled.Add(v);
    EXPECT_DOUBLE_EQ(stalled.MaxMicros(), static_cast<double>(uint64_t{1} << 42) / 1000);
    // Rank 1 of the two is the shorter frame, but they share a bucket, so only a lower bound can
    // be asked for.
    EXPECT_GE(stalled.PercentileMicros(0.5), static_cast<double>(uint64_t{1} << 41) / 1000);
    // With no frames there is nothing to divide by or to rank, and the figures must be 0.
    const sim::FrameTimes none;
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_EQ(none.PercentileMicros(0.5), 0);
    EXPECT_EQ(none.MeanMicros(), 0);
}

// A run of a hundred thousand seconds at 60 frames a second: the record does not grow.
TEST(FrameTimesTest, AddingMillionsOfFramesAllocatesNothing) {
    // Made before the counter, so that its own allocation is not counted.
    auto t = std::make_unique<sim::FrameTimes>();
    testing_support::AllocationCounter allocations;
    // 7919 shares no factor with 30,000,000, so the six million times all differ and spread from 1
    // ms to just under 31 ms.
    for (uint64_t i = 0; i < 6'000'000; ++i) t->Add(1'000'000 + (i * 7919) % 30'000'000);
    EXPECT_EQ(allocations.Count(), 0);
    EXPECT_EQ(t->Count(), 6'000'000u);
    EXPECT_LE(t->PercentileMicros(0.5), t->PercentileMicros(0.99));
}

}  // namespace
