#pragma once
// Facts about processes that run markers rely on: a process is named for good by its id together
// with its start time, since ids are used again but never with the same start time.

#include <cstdint>
#include <filesystem>

namespace ts2::platform {

std::uint32_t currentProcessId();
// One number of /proc/<pid>/stat by its field number (1 the id, 22 the start time); 0 when it
// can't be read.
std::uint64_t processStatField(std::uint32_t pid, int field);
// The process's start time in clock ticks since boot (/proc/<pid>/stat); 0 when it can't be read.
std::uint64_t processStartTime(std::uint32_t pid);
// Whether the process with this id is alive and started at this time.
bool processRunning(std::uint32_t pid, std::uint64_t startTime);
// Whether a debugger (a tracer) is attached to this process.
bool debuggerAttached();
// The program's own file; empty when it can't be read.
std::filesystem::path executablePath();

// The user's state folder ($XDG_STATE_HOME, else ~/.local/state); empty when neither is known.
std::filesystem::path stateHome();
// The user's private runtime folder ($XDG_RUNTIME_DIR); empty when unset.
std::filesystem::path runtimeFolder();

} // namespace ts2::platform
