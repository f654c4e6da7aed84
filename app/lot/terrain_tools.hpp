#pragma once
// What the level and sculpt tools keep of the lot they edit: the level tool's hover, anchor and
// drag, the sculpt tool's brush, stroke and dab timer, and the terrain history that the buy
// hand's undo and redo replay.

#include "app/lot/buy_hand.hpp"
#include "content/build_scripts.hpp"
#include "content/terrain_edit.hpp"
#include "content/terrain_sculpt.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ts2::scene {
class PlayingEffect;
}

namespace app {

struct TerrainTools {
    // Level tool: the tile under the cursor, the cursor's lot-plane point, the drag's anchor,
    // the height it levels to, its cost and size text, the posts at both corners.
    std::optional<ts2::content::ToolTile> levelHover, levelAnchor;
    std::optional<std::array<float, 2>> levelPoint;
    float levelHeight = 0;
    std::int64_t levelDragCost = 0;
    std::string levelSizeText;
    std::shared_ptr<ts2::scene::PlayingEffect> anchorPostEffect, levelActiveEffect;
    PriceLabel priceLabel;

    // Sculpt tool: the brush centre in world corners and its level (from 1), the brush in use and
    // its size, the stroke under way with its changes, totals and next dab, the looping sound,
    // the effect and the profiles read so far (none read again at the next dab).
    std::optional<std::array<float, 2>> sculptPoint;
    int sculptLevel = 1;
    std::optional<ts2::content::SculptBrush> sculptBrush;
    int brushSize = 0;
    bool sculpting = false, sculptRefused = false, sculptTipShown = false;
    ts2::content::TerrainChanges strokeChanges;
    ts2::content::SculptStroke stroke;
    std::uint64_t nextDabAt = 0;
    std::int32_t sculptLoopVoice = 0;
    std::shared_ptr<ts2::scene::PlayingEffect> sculptEffect;
    std::string sculptEffectName;
    std::map<std::uint32_t, std::optional<ts2::content::SculptProfile>> profileCache;

    // One entry per finished levelling or sculpt stroke; the hand's steps keep their index.
    std::vector<ts2::content::TerrainChanges> history;

    // The tools' clock in milliseconds; the platform's when not set.
    std::function<std::uint64_t()> clockMs;
};

} // namespace app
