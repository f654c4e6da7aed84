#pragma once
// Name maps ("NmaP", type 0x4E6D6150): group, instance and source name of the
// resources of one type in a package.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ts2::scenegraph {

inline constexpr std::uint32_t kNameMapType = 0x4E6D6150;

struct NameMapEntry {
    std::uint32_t group = 0;
    std::uint32_t instance = 0;
    std::string name;
};

std::vector<NameMapEntry> readNameMap(std::span<const std::byte> bytes);

} // namespace ts2::scenegraph
