#pragma once
// What --stats reports: frame times, allocations in steady play and peak memory.
#include <cstdint>

#include "app/sim/frame_times.h"
#include "app/sim/trace.h"

namespace sim {

// Allocations count only after this much game time: loading and the first frames' set-up
// allocate by design, the steady play after them should not.
constexpr double kSettleSeconds = 2;

// What --stats reports, gathered around every World::Frame.
struct Figures {
    FrameTimes frameTimes;     // wall time of each frame, in a record of fixed size
    uint64_t allocations = 0;  // in frames after kSettleSeconds
    uint64_t allocFrames = 0;  // frames after kSettleSeconds with at least one
};

// The figures as --stats writes them; without a counter (`counted` false) the allocations are
// null.
ojson FiguresJson(const Figures& f, bool counted, double gameSeconds, double wallSeconds);

}  // namespace sim
