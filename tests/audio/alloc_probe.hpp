#pragma once
// Counts the heap allocations of this test program (global operator new is replaced in
// alloc_probe.cpp), so tests can pin what a call may allocate.
#include <atomic>
#include <cstddef>

namespace ts2::test {

// Under AddressSanitizer the allocator is the sanitizer's own and is left alone: nothing is counted.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kAllocProbeActive = false;
#else
inline constexpr bool kAllocProbeActive = true;
#endif

struct AllocProbe {
    static std::atomic<std::size_t> count;
    static std::atomic<std::size_t> largest;
    static void reset() {
        count = 0;
        largest = 0;
    }
};

} // namespace ts2::test
