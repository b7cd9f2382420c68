#pragma once
// The one heap allocation counter (app/counting_new.cpp replaces operator new), shared by the
// executables, the benchmarks and the tests that count.
#include "app/sim/sim.h"

namespace sim {

// The counter of whatever links app/counting_new.cpp, to hand to the runner or read directly.
AllocationCounter CountingAllocations();

}  // namespace sim
