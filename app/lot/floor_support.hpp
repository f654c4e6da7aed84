#pragma once
// Which tiles of a lot can carry floors, from the lot's walls, fence posts and floor-carrying
// objects; with the live world the objects count as they stand now.

#include "sim/floor_support.hpp"

#include <cstdint>
#include <functional>

namespace ts2::content {
struct Lot;
struct BuildCatalog;
} // namespace ts2::content
namespace ts2::scene {
class Assets;
}
namespace ts2::sim {
class World;
}

namespace app {

// The support value of a floor-carrying object's definition (object type 5), none for others.
std::optional<std::uint16_t> supportObjectValue(ts2::scene::Assets& assets, std::uint32_t guid);

ts2::sim::FloorSupport floorSupport(const ts2::content::Lot& lot, ts2::scene::Assets& assets,
                                    const ts2::content::BuildCatalog& catalog, const ts2::sim::World* world,
                                    const std::function<bool(std::int16_t)>& heldPieces);

} // namespace app
