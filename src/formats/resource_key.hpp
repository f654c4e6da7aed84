#pragma once
// The key of a resource in a package, and the game's name hashes.

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

namespace ts2::dbpf {

// The compression directory of a package is stored under this type.
inline constexpr std::uint32_t kCompressionDirectoryType = 0xE86B1EEF;

struct ResourceKey {
    std::uint32_t type = 0;
    std::uint32_t group = 0;
    std::uint32_t instance = 0;
    std::uint32_t instanceHigh = 0;

    friend bool operator==(const ResourceKey&, const ResourceKey&) = default;
    friend auto operator<=>(const ResourceKey&, const ResourceKey&) = default;
};

// 64-bit FNV-1a over the four words (not their bytes), in field order.
struct ResourceKeyHash {
    std::size_t operator()(const ResourceKey& k) const noexcept {
        std::uint64_t h = 0xCBF29CE484222325ull;
        for (std::uint32_t w : {k.type, k.group, k.instance, k.instanceHigh}) {
            h ^= w;
            h *= 0x100000001B3ull;
        }
        return static_cast<std::size_t>(h);
    }
};

std::uint32_t crc24(std::string_view bytes);
std::uint32_t crc32(std::string_view bytes);
std::uint32_t instanceOfName(std::string_view name);
std::pair<std::uint32_t, std::uint32_t> instancePairOfName(std::string_view name);

} // namespace ts2::dbpf

template <>
struct std::hash<ts2::dbpf::ResourceKey> : ts2::dbpf::ResourceKeyHash {};
