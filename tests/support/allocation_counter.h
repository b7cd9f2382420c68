#pragma once
// Counts heap allocations made through the global operator new while a counter is alive. The
// replaced operators live in one source file of each test executable that uses this
// (tests/engine/allocation_counter.cpp).
namespace testing_support {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;
    // Allocations since this counter was made (or last reset).
    long Count() const;
    void Reset();

private:
    long start_;
};

}  // namespace testing_support
