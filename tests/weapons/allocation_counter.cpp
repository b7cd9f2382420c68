// The counting allocator of the engine tests, for the shot-path allocation test.
#include "engine/allocation_counter.cpp"
