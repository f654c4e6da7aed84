/*
 * Replaces the global new and delete so that tests can read how many allocations were made and the
 * largest size asked for; with the address or thread sanitizer the replacements are left out and
 * nothing here counts.
 */
#include "alloc_probe.hpp"

#include <cstdlib>
#include <new>

namespace ts2::test {
std::atomic<std::size_t> AllocProbe::count{0};
std::atomic<std::size_t> AllocProbe::largest{0};
} // namespace ts2::test

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {
void* allocate(std::size_t size) {
    ts2::test::AllocProbe::count.fetch_add(1, std::memory_order_relaxed);
    std::size_t seen = ts2::test::AllocProbe::largest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so a larger size from another thread ends the loop.
    while (size > seen && !ts2::test::AllocProbe::largest.compare_exchange_weak(seen, size)) {}
    // malloc(0) may return null, which would throw here.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif
