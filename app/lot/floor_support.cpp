// The floor support the build tools ask: walls and fences of the catalogs carry floors as their
// "bearsload" says, fences by their posts; objects of type 5 by their support value.

#include "app/lot/floor_support.hpp"

#include "content/build_catalog.hpp"
#include "content/lot.hpp"
#include "scene/assets.hpp"
#include "sim/world.hpp"

namespace app {

std::optional<std::uint16_t> supportObjectValue(ts2::scene::Assets& assets, std::uint32_t guid) {
    const auto* definition = assets.objectDefinition(guid);
    if (!definition || definition->words.size() < 10 || definition->words[9] != 5) return std::nullopt;
    return definition->words.size() < 75 ? std::uint16_t{0} : definition->words[74];
}

ts2::sim::FloorSupport floorSupport(const ts2::content::Lot& lot, ts2::scene::Assets& assets,
                                    const ts2::content::BuildCatalog& catalog, const ts2::sim::World* world,
                                    const std::function<bool(std::int16_t)>& heldPieces) {
    const auto partitions = [&assets, &catalog](std::uint32_t type) -> std::optional<ts2::sim::PartitionSupport> {
        if (const auto style = catalog.wallStyles.find(type); style != catalog.wallStyles.end())
            return ts2::sim::PartitionSupport{static_cast<std::uint8_t>(style->second.bearsLoad), 0};
        if (const auto* fence = assets.catalogEntry(type))
            return ts2::sim::PartitionSupport{static_cast<std::uint8_t>(fence->bearsLoad), 1};
        return std::nullopt;
    };
    const auto objects = [&assets](std::uint32_t guid) { return supportObjectValue(assets, guid); };
    ts2::sim::FloorSupport support(lot, partitions, objects);
    if (!world) return support;
    std::vector<std::array<std::int32_t, 3>> tiles;
    for (const auto& [id, owned] : world->objects) {
        const ts2::sim::SimObject* o = owned.get();
        if (!o || o->removed || o->x == ts2::sim::kNoPlace || o->y == ts2::sim::kNoPlace) continue;
        if (heldPieces && heldPieces(id)) continue;
        const std::uint32_t guid = static_cast<std::uint32_t>(o->type.word(15)) << 16 | o->type.word(14);
        const auto value = supportObjectValue(assets, guid);
        if (!value || ((o->x & 0xFFFF) == 0 && (o->y & 0xFFFF) == 0 && *value != 8)) continue;
        tiles.push_back({lot.objectLevelIndex(o->level), o->y >> 16, o->x >> 16});
    }
    support.setFloors(tiles);
    return support;
}

} // namespace app
