/*
 * Gives the scene its height functions for a lot. The functions share one copy of the height grid
 * and hold copies of the water and floor grids, so they do not depend on the lot afterwards.
 * floorHeight and standHeight count levels from 1, which is grid level base, while tileFloorHeight
 * takes the grid level itself.
 */
#include "scene/lot_heights.hpp"

#include "content/lot.hpp"
#include "scene/scene.hpp"
#include "scene/water_look.hpp"

#include <cmath>
#include <cstdint>
#include <memory>

namespace ts2::scene {

void setLotHeights(Scene& scene, const content::Lot& lot) {
    std::shared_ptr<const lotrecords::LevelGrid> copy;
    if (const auto* grid = heightGridOf(lot)) copy = std::make_shared<const lotrecords::LevelGrid>(*grid);
    const auto heights = std::make_shared<const Heights>(copy ? Heights(copy) : Heights());

    std::shared_ptr<const lotrecords::TileGrid> water;
    if (const auto it = lot.tileGrids.find(kWaterSurfaceArray); it != lot.tileGrids.end())
        water = std::make_shared<const lotrecords::TileGrid>(it->second);

    const int base = lot.objectLevelIndex(1);
    scene.floorHeight = [heights, base](int level, float x, float y) {
        return heights->blended(level + base - 1, x, y);
    };
    scene.standHeight = [heights, water, base](int level, float x, float y, int direction, std::int16_t placementFlags,
                                               std::int16_t objectFlags) {
        float px = x;
        float py = y;
        if ((std::uint16_t(placementFlags) & 4u) != 0) {
            // Directions are eighths of a turn: direction 2 gives -90 degrees, so the height is
            // read half a tile towards lower y.
            const float a = -float(direction) * 3.14159265f / 4.0f;
            px = x + 0.5f * std::cos(a);
            py = y + 0.5f * std::sin(a);
        }
        float h = heights->interpolated(base + level - 1, px, py);
        if ((std::uint16_t(objectFlags) & 0x4000u) != 0 && level == 1 && water) {
            // Water is read at the unshifted position and can only raise the height.
            const auto surface = terrainValueAt(*water, x, y);
            if (surface && *surface > h) h = *surface;
        }
        return h;
    };
    // Cleared first, so that a lot without a usable floor grid does not keep an earlier function.
    scene.tileFloorHeight = nullptr;
    if (const auto it = lot.levelGrids.find(kFloorGridKey);
        it != lot.levelGrids.end() && it->second.bytesPerCell == 8) {
        const auto floors = std::make_shared<const lotrecords::LevelGrid>(it->second);
        scene.tileFloorHeight = [heights, floors](int level, int x, int y) -> std::optional<float> {
            if (level < 0 || x < 0 || y < 0 || !floors->contains(level, x, y)) return std::nullopt;
            // One covered quarter is enough for the tile to have a floor.
            for (std::size_t k = 0; k < 4; ++k)
                if (floors->u16At(level, x, y, k) != 0) return heights->nearest(level, float(x), float(y));
            return std::nullopt;
        };
    }
    scene.groundLevelIndex = base;
    scene.storedLevelIndex = lot.storedLevelIndex();
}

} // namespace ts2::scene
