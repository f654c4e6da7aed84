#pragma once
// What a benchmark program holds: the resident set from /proc/self/status (VmRSS, and VmHWM its
// peak), and, when OWN_ALLOCATIONS is defined before the include, the bytes the engine itself holds
// through operator new. The engine's libraries are linked into the program, so its own allocations
// are the ones called from the program's code; the Vulkan driver, LLVM and SDL allocate from their
// shared libraries and are the rest of the resident set. Define OWN_ALLOCATIONS in one file of a
// program only: it replaces the global operator new and delete.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

#ifdef OWN_ALLOCATIONS
#include <cstdlib>
#include <link.h>
#include <new>
#endif

namespace bench_memory {

// A line "<key>: <n> kB" of /proc/self/status in MiB; 0 when it isn't there.
inline double statusMiB(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double mib = 0;
    const std::size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, length) == 0 && line[length] == ':') {
            mib = std::strtod(line + length + 1, nullptr) / 1024.0;
            break;
        }
    std::fclose(f);
    return mib;
}

inline double residentMiB() { return statusMiB("VmRSS"); }
inline double peakResidentMiB() { return statusMiB("VmHWM"); }

#ifdef OWN_ALLOCATIONS

inline std::atomic<std::int64_t> ownLive{0};
inline std::atomic<std::int64_t> ownPeak{0};

inline double ownMiB() { return double(ownLive.load()) / 1048576.0; }
inline double ownPeakMiB() { return double(ownPeak.load()) / 1048576.0; }
// Starts the peak again from what is held now.
inline void resetOwnPeak() { ownPeak.store(ownLive.load()); }

struct CodeRange {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

// The executable segments of the program itself (the first object dl_iterate_phdr lists).
inline CodeRange programCode() {
    CodeRange range;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* r = static_cast<CodeRange*>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const auto& h = info->dlpi_phdr[i];
                if (h.p_type != PT_LOAD || !(h.p_flags & PF_X)) continue;
                const std::uintptr_t b = info->dlpi_addr + h.p_vaddr, e = b + h.p_memsz;
                if (r->begin == 0 || b < r->begin) r->begin = b;
                if (e > r->end) r->end = e;
            }
            return 1; // the program is listed first
        },
        &range);
    return range;
}

// Each block has a 16-byte header: its size, and whether the engine asked for it.
inline void* allocate(std::size_t size, std::uintptr_t caller) {
    static const CodeRange code = programCode();
    void* block = std::malloc(size + 16);
    if (!block) return nullptr;
    const bool own = caller >= code.begin && caller < code.end;
    auto* header = static_cast<std::uint64_t*>(block);
    header[0] = size;
    header[1] = own ? 1 : 0;
    if (own) {
        const std::int64_t now = ownLive.fetch_add(std::int64_t(size)) + std::int64_t(size);
        std::int64_t peak = ownPeak.load();
        while (now > peak && !ownPeak.compare_exchange_weak(peak, now)) {}
    }
    return static_cast<char*>(block) + 16;
}

inline void release(void* p) {
    if (!p) return;
    auto* header = reinterpret_cast<std::uint64_t*>(static_cast<char*>(p) - 16);
    if (header[1]) ownLive.fetch_sub(std::int64_t(header[0]));
    std::free(header);
}

#endif

} // namespace bench_memory

#ifdef OWN_ALLOCATIONS
// NOLINTBEGIN(misc-new-delete-overloads)
void* operator new(std::size_t size) {
    if (void* p = bench_memory::allocate(size, std::uintptr_t(__builtin_return_address(0)))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = bench_memory::allocate(size, std::uintptr_t(__builtin_return_address(0)))) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return bench_memory::allocate(size, std::uintptr_t(__builtin_return_address(0)));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return bench_memory::allocate(size, std::uintptr_t(__builtin_return_address(0)));
}
void operator delete(void* p) noexcept { bench_memory::release(p); }
void operator delete[](void* p) noexcept { bench_memory::release(p); }
void operator delete(void* p, std::size_t) noexcept { bench_memory::release(p); }
void operator delete[](void* p, std::size_t) noexcept { bench_memory::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { bench_memory::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { bench_memory::release(p); }
// NOLINTEND(misc-new-delete-overloads)
#endif
