#pragma once
// The fuzz targets' entries, linked into one ordinary program.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace fuzz_replay {

struct Target {
    std::string_view name; // the source file's name: fuzz_<name> in the fuzz build
    int (*entry)(const std::uint8_t* data, std::size_t size);
};

std::span<const Target> targets();

} // namespace fuzz_replay
