// This executable counts its allocations with the same replaced operators as the engine's tests.
#include "../engine/allocation_counter.cpp"
