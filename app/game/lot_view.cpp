// The lot view: the neighborhood's ground around the entered lot, the lot's skirt and the lot
// itself joined into one scene. The neighborhood keeps only what lies within the skirt area, so
// the lot is not drawn twice (once as the neighborhood's own picture of it) and far scenery does
// not cost a frame.

#include "app/game/lot_view.hpp"
#include "app/game/neighborhood_built.hpp"
#include "app/lot/lot_built.hpp"

#include "scene/lot_skirt.hpp"

#include <algorithm>

namespace app {

namespace {

using ts2::scene::Instance;
using ts2::scene::Scene;

bool isSea(const Instance& instance) { return instance.name == "lot skirt sea" || instance.name == "neighborhood sea"; }

// The neighborhood's drawing of a lot that the lot view shows itself.
bool hiddenLot(std::int32_t tag, std::int32_t entered, std::int32_t other) {
    return tag == entered || (other != 0 && tag == other);
}

// Every sea instance gets the union of the sea instances' water boxes.
void shareSeaBounds(Scene& scene) {
    std::optional<std::array<float, 6>> box;
    for (const Instance& instance : scene.instances) {
        if (!isSea(instance)) continue;
        if (!box) {
            box = instance.waterBox;
            continue;
        }
        for (std::size_t k = 0; k < 3; ++k) {
            (*box)[k] = std::min((*box)[k], instance.waterBox[k]);
            (*box)[k + 3] = std::max((*box)[k + 3], instance.waterBox[k + 3]);
        }
    }
    if (!box) return;
    for (Instance& instance : scene.instances)
        if (isSea(instance)) instance.waterBox = *box;
}

} // namespace

Scene composeLotView(const NeighborhoodBuilt& neighborhood, Scene lot, Scene skirt,
                     const ts2::scene::LotFootprint& footprint, const std::array<std::int32_t, 4>& area,
                     std::uint64_t* keptInstances, std::uint64_t* surroundInstances, std::uint64_t* surroundImages) {
    const Scene& hood = neighborhood.scene;
    Scene view;
    view.terrain = hood.terrain;
    view.lightMapImages = std::move(lot.lightMapImages);

    const float tile = hood.terrain ? hood.terrain->cellSize : 10.0f;
    // The area comes as the skirt gives it: first column, first row, last column, last row.
    const float x0 = static_cast<float>(area[0]) * tile, x1 = static_cast<float>(area[2]) * tile;
    const float y0 = static_cast<float>(area[1]) * tile, y1 = static_cast<float>(area[3]) * tile;
    const auto inside = [&](float x, float y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
    const std::int32_t entered = static_cast<std::int32_t>(footprint.lotId);
    const std::int32_t other = 0; // a footprint names no second lot yet
    const float base = hood.terrain ? hood.terrain->lotLift : 0.0f;

    Scene ground = hood;
    ground.terrain.reset();
    ground.lighting.reset();
    std::erase_if(ground.instances, [&](const Instance& instance) {
        if (instance.name == "neighborhood plumbob" || instance.name == "neighborhood sea" ||
            instance.name == "neighborhood sea depth")
            return true;
        if (instance.lotIndex && hiddenLot(*instance.lotIndex, entered, other)) return true;
        return instance.name != "neighborhood ponds" &&
               !inside(instance.placement.at(0, 3), instance.placement.at(1, 3));
    });
    for (Instance& instance : ground.instances) {
        instance.kind = ts2::scene::instance_kind::roof;
        instance.outsideLot = 1;
        if (instance.lotIndex) instance.placement.m[11] -= base;
    }
    if (keptInstances) *keptInstances = ground.instances.size();
    appendScene(view, std::move(ground), ts2::scene::Transform{}, nullptr);

    const bool skirtSea = std::any_of(skirt.instances.begin(), skirt.instances.end(), isSea);
    appendScene(view, std::move(skirt), ts2::scene::Transform{}, nullptr);
    if (surroundInstances) *surroundInstances = view.instances.size();
    if (surroundImages) *surroundImages = view.textures.size();

    appendScene(view, std::move(lot), footprint.placement, nullptr);
    // The skirt's ground and roads take the lot's light past its edges from the margin light map.
    view.placeWaterLightMap(footprint.placement);
    if (skirtSea) shareSeaBounds(view);

    if (view.terrain) {
        auto& terrain = *view.terrain;
        terrain.surroundingsSea = skirtSea;
        std::erase_if(terrain.imposterPlacements, [&](const ts2::scene::ImposterPlacement& piece) {
            return hiddenLot(static_cast<std::int32_t>(piece.lot), entered, other) || piece.vertices.size() < 7 ||
                   !inside(piece.vertices[0], piece.vertices[1]);
        });
        for (auto& piece : terrain.imposterPlacements)
            for (std::size_t v = 2; v < piece.vertices.size(); v += 7) piece.vertices[v] -= base;
        terrain.lotLift = 0;
    }
    return view;
}

} // namespace app
