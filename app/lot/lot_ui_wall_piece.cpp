// Which piece the wall tool builds with: the chosen entry of the fence list in view, else the
// chosen entry of the wall-tool catalog.

#include "app/lot/lot_ui.hpp"

#include <algorithm>

namespace app {

std::optional<LotUi::ChosenWallPiece> LotUi::chosenWallPiece() const {
    const int list = buildCatalogPanel.tool;
    if (mode == 2 && (list == 4 || list == 5)) {
        const auto& fences = list == 4 ? fenceListA : fenceListB;
        // The list shows its first entry as chosen until another is picked.
        const std::uint32_t chosen = list == 4 ? chosenFenceA : chosenFenceB;
        const auto found = std::find_if(fences.begin(), fences.end(), [&](const ts2::content::CatalogFence& f) {
            return chosen == 0 || f.guid == chosen;
        });
        if (found == fences.end()) return std::nullopt;
        return ChosenWallPiece{found->guid, 0, found->price};
    }
    if (chosenWallTool >= wallTools.size()) return std::nullopt;
    const WallToolEntry& entry = wallTools[chosenWallTool];
    return ChosenWallPiece{static_cast<std::uint32_t>(entry.key), entry.item, entry.price};
}

} // namespace app
