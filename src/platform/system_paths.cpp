/*
 * Turns the C strings and numbers that SDL gives into standard C++ types; a null path text becomes
 * an empty path, so callers test for empty and not for null.
 */
#include "platform/system_paths.hpp"

#include <SDL3/SDL_cpuinfo.h>
#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_platform.h>
#include <SDL3/SDL_stdinc.h>

#include <string_view>

namespace ts2::platform {

namespace {

std::filesystem::path pathOfUtf8(const char* text) {
    const std::string_view s(text);
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

} // namespace

std::filesystem::path basePath() {
    // The platform layer keeps this text; it is not ours to free.
    const char* text = SDL_GetBasePath();
    if (!text) return {};
    return pathOfUtf8(text);
}

std::filesystem::path prefPath(const char* applicationName) {
    char* text = SDL_GetPrefPath(nullptr, applicationName);
    if (!text) return {};
    std::filesystem::path path;
    // Unlike the base path, this text belongs to the caller. Making the path allocates and may
    // throw, so the text is freed on both ways out.
    try {
        path = pathOfUtf8(text);
    } catch (...) {
        SDL_free(text);
        throw;
    }
    SDL_free(text);
    return path;
}

SystemInfo systemInfo() {
    SystemInfo info;
    const char* name = SDL_GetPlatform();
    info.platform = name ? name : "";
    info.logicalCores = SDL_GetNumLogicalCPUCores();
    info.ramMb = SDL_GetSystemRAM();
    return info;
}

} // namespace ts2::platform
