// The replaced global allocation functions of this test executable: every plain and nothrow
// form, so that each delete meets the new it belongs to (the aligned forms stay the library's,
// in pairs of their own).
#include "support/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<int> g_counting{0};
std::atomic<long> g_allocations{0};
void* CountedAlloc(std::size_t n) noexcept {
    if (g_counting.load(std::memory_order_relaxed) > 0)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* CountedAllocOrThrow(std::size_t n) {
    if (void* p = CountedAlloc(n)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) {
    return CountedAllocOrThrow(n);
}
void* operator new[](std::size_t n) {
    return CountedAllocOrThrow(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return CountedAlloc(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return CountedAlloc(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace testing_support {

AllocationCounter::AllocationCounter() {
    g_counting.fetch_add(1);
    start_ = g_allocations.load();
}

AllocationCounter::~AllocationCounter() {
    g_counting.fetch_sub(1);
}

long AllocationCounter::Count() const {
    return g_allocations.load() - start_;
}

void AllocationCounter::Reset() {
    start_ = g_allocations.load();
}

}  // namespace testing_support
