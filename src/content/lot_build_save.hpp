#pragma once
// Writing a lot's edited build state (wall graphs, wall layers, covering name maps, fence posts,
// level and tile grids) back into the image of its lot package before the package is saved.

#include "content/lot.hpp"
#include "formats/package_writer.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace ts2::content {

// Replaces the build records of the image with ones written from the lot and adds the records
// the lot gained; every other resource keeps its loaded bytes. Returns how many resources were
// replaced or added. All or nothing: when any record can't be written, the image is left
// exactly as loaded and SaveError is thrown, so that the save fails rather than quietly
// dropping the player's walls and floors.
unsigned putLotBuildData(dbpf::PackageImage& image, const Lot& lot);

// The new record for one resource of the image, or none when it keeps its loaded bytes.
// Throws when a record can't be written.
std::optional<std::vector<std::byte>> reencodeBuildResource(const dbpf::PackageImage::Resource& resource,
                                                            const Lot& lot);
// The grid record with its cells replaced, keeping its class, sizes and level count; none when
// the record can't be read or holds a different number of cell bytes.
std::optional<std::vector<std::byte>> reencodeGrid(const dbpf::PackageImage::Resource& resource,
                                                   std::span<const std::byte> cells);

} // namespace ts2::content
