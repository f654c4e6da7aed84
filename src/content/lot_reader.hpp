#pragma once
// Reading a lot package into the lot model: every part with the reader of its format,
// optional parts that fail noted in the lot's problems, the saved objects put together
// from the object tables and records. Also the ground-only read for the lot skirt and
// the lot imposters.

#include "content/lot.hpp"
#include "formats/package.hpp"

#include <cstddef>
#include <filesystem>
#include <span>
#include <vector>

namespace ts2::content {

inline constexpr std::uint32_t kWorldBoundsType = 0x49FF7D76; // "cWorldDB"

// Throws when the package can't be opened or a required part is broken.
Lot readLot(const std::filesystem::path& path);
// The same over a package already open.
Lot readLot(dbpf::Package& package);

// Only the ground parts; throws only when the package can't be opened.
Lot readLotGround(const std::filesystem::path& path);

WorldBounds readWorldBounds(std::span<const std::byte> bytes);
// Never throws: anything not in the four-word form gives no walls.
std::vector<CurvedPoolWall> curvedPoolWallsOf(std::span<const std::byte> bytes);

} // namespace ts2::content
