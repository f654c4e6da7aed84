#pragma once
// One Sim's relationship values toward another (resource type 0xCC364C2A; the instance's
// high 16 bits are the first Sim's neighbor id, its low 16 bits the other's).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ts2::srel {

inline constexpr std::uint32_t kType = 0xCC364C2A;
inline constexpr std::uint32_t kLargestCount = 256;

struct Relationship {
    std::uint32_t version = 0;
    std::vector<std::int32_t> values; // meaning by position, as the behaviour code reads them
    std::uint64_t bytesLeft = 0;
};

// Versions 2 and 3; throws "srel: ..." or the byte reader's errors.
Relationship readRelationship(std::span<const std::byte> bytes);
// Version 2 with exactly its values and nothing after; empty otherwise.
std::optional<std::vector<std::int32_t>> readExactRelationship(std::span<const std::byte> bytes);
std::vector<std::byte> writeRelationship(std::span<const std::int32_t> values);

} // namespace ts2::srel
