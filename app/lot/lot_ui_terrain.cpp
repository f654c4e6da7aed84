// The terrain catalog as the level and sculpt tools read it, and the brush size buttons of the
// terrain panel.

#include "app/lot/lot_ui.hpp"

#include "ui/screen.hpp"

namespace app {

namespace {

// The brush size buttons of the terrain panel, sizes 0 to 2, and the window that holds them.
constexpr std::uint32_t kBrushSizeButtons = 46928;
constexpr std::uint32_t kFirstBrushSizeButton = 46929;

} // namespace

std::optional<ts2::content::TerrainPaint> LotUi::chosenTerrainPaint() const {
    if (chosenTerrainIndex >= terrainTools.size()) return std::nullopt;
    const TerrainToolEntry& e = terrainTools[chosenTerrainIndex];
    if (!e.paint) return ts2::content::TerrainPaint{std::nullopt, e.number};
    const auto position = static_cast<std::size_t>(e.position);
    if (position >= terrainPaints.size()) return std::nullopt;
    return ts2::content::TerrainPaint{terrainPaints[position].paint, terrainPaints[position].price};
}

std::optional<ts2::content::TerrainPaint> LotUi::terrainPaintById(int operation) const {
    // Every brush of the scripts counts, listed or not: the catalog may list only one of a pair.
    for (const TerrainPaintEntry& e : terrainPaints)
        if (static_cast<std::int64_t>(e.paint.operation) == operation)
            return ts2::content::TerrainPaint{e.paint, e.price};
    return std::nullopt;
}

std::int32_t LotUi::levelToolPrice() const {
    for (const TerrainToolEntry& e : terrainTools)
        if (!e.paint) return e.number;
    return 0;
}

void LotUi::selectBrushSize(int size) {
    shownBrushSize = size;
    ts2::ui::Screen* s = uiScreen();
    if (!s || buildCatalogPanel.panel < 0) return;
    const int buttons = s->findChild(buildCatalogPanel.panel, kBrushSizeButtons);
    if (buttons < 0) return;
    for (int k = 0; k < 3; ++k)
        if (const int button = s->findChild(buttons, kFirstBrushSizeButton + static_cast<std::uint32_t>(k));
            button >= 0)
            s->setChecked(button, k == size);
}

} // namespace app
