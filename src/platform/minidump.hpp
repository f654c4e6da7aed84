#pragma once
// A minidump of this process in the standard Minidump format, readable by common minidump tools:
// header, stream directory, system information, the exception, a thread list with the crashed
// thread's registers and a window of its stack memory, the same memory in a memory list, and the
// module list of the loaded files.

#include <cstdint>
#include <filesystem>

#include <sys/types.h>
#include <ucontext.h>

namespace ts2::platform {

struct MinidumpCrash {
    std::uint32_t code = 0;              // exception code
    std::uintptr_t address = 0;          // code address of the fault
    std::uintptr_t dataAddress = 0;      // for an access violation: the address touched
    bool write = false;                  // for an access violation: whether it was a write
    pid_t thread = 0;                    // the crashed thread's kernel id
    const ucontext_t* context = nullptr; // its registers; the thread must be stopped while the dump is written
};

// The stack window: up to this many bytes from the stack pointer upwards (and the red zone below
// it), never past the stack's mapping nor into the program's argument and environment strings.
// Bytes that can't be read (the guard gap below an overflowed stack) are saved as zeros.
inline constexpr std::uint64_t kMinidumpStackBytes = 64 * 1024;

// Creates or replaces the file (no other process may have it open meanwhile). False when the file
// can't be created or written; a partly written file may then be left.
bool writeMinidump(const std::filesystem::path& path, const MinidumpCrash& crash);

} // namespace ts2::platform
