#pragma once
// What one neighborhood build produced besides its scene: the terrain record's extent and sea
// level, the saved view, the counts the lot viewer logs, the lots' footprints, the lots shown by
// their imposters and the decorations that carry effects. Moved by value to the game.

#include "formats/lot_description.hpp"
#include "scene/effect_models.hpp"
#include "scene/lot_skirt.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ts2::scene {

// A lot's rectangle on the neighborhood terrain at a height: what the pointer picks.
struct NeighborhoodLotRect {
    std::uint32_t id = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float z = 0;
};

struct EffectPlace {
    std::string name;
    float x = 0, y = 0, z = 0;
    float angle = 0;
};

// A lot shown by its imposter: its description, its package and whether the imposter's pictures
// are the high ones (drawn anew and kept in the imposter cache).
struct ShownLot {
    lotdesc::LotDescription description;
    std::filesystem::path package;
    bool high = false;
};

struct NeighborhoodSceneStats {
    std::uint32_t sizeX = 0, sizeY = 0; // the terrain record's extent in cells
    float seaLevel = 0;
    std::string terrainType;
    std::optional<std::array<float, 5>> savedCamera; // distance, yaw, target x, y, z
    std::uint64_t lotCount = 0;
    std::uint64_t lotsShown = 0;
    std::uint64_t plantCount = 0, plantsPlaced = 0;
    std::uint64_t decorationCount = 0, decorationsPlaced = 0;
    std::uint64_t lotInstanceCount = 0, lotInstancesPlaced = 0;
    std::uint64_t bridgesPlaced = 0;
    std::vector<EffectPlace> effectDecorations;
    std::vector<EffectPlace> decalEffects;
    EffectModels effectModels;
    std::vector<LotFootprint> lots;
    std::vector<ShownLot> shownLots;
    float imposterZOffset = 0;
};

} // namespace ts2::scene
