#pragma once
// Counts heap allocations made through the global operator new while a counter is alive, with
// the executables' own counting operator new (app/counting_new.cpp), which the test executables
// that count link (tests/CMakeLists.txt).
#include <atomic>
#include <cstdint>

#include "app/counting_new.h"

namespace testing_support {

class AllocationCounter {
public:
    AllocationCounter()
        : counter_(sim::CountingAllocations()),
          wasCounting_(counter_.counting->exchange(true)),
          start_(counter_.count->load()) {}
    // A counter made inside another leaves the outer one counting.
    ~AllocationCounter() { counter_.counting->store(wasCounting_); }
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;
    // Allocations since this counter was made (or last reset).
    long Count() const { return static_cast<long>(counter_.count->load() - start_); }
    void Reset() { start_ = counter_.count->load(); }

private:
    const sim::AllocationCounter counter_;
    const bool wasCounting_;
    uint64_t start_;
};

}  // namespace testing_support
