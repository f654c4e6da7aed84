#pragma once
// What the platform layer knows about the program's place and the computer.

#include <cstdint>
#include <filesystem>
#include <string>

namespace ts2::platform {

// The folder of the program's file; empty when the platform can't tell.
std::filesystem::path basePath();

// The per-user preference folder of the application (no organisation name),
// made when missing; empty when the platform gives none.
std::filesystem::path prefPath(const char* applicationName);

struct SystemInfo {
    std::string platform;
    std::int32_t logicalCores = 0;
    std::int32_t ramMb = 0;
};
SystemInfo systemInfo();

} // namespace ts2::platform
