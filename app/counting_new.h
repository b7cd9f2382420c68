#pragma once
// The executables' own heap allocation counter (app/counting_new.cpp replaces operator new).
#include "app/sim/sim.h"

namespace sim {

// The counter every executable that links app/counting_new.cpp shares with the runner.
AllocationCounter CountingAllocations();

}  // namespace sim
