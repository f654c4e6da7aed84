// The save folder's NeighborhoodManager.package with the game-wide inventory: one token of the
// sample floor lamp, so a lot save that moves objects into the inventory has a record to rewrite.

#include "formats/neighborhood.hpp"
#include "sample_install.hpp"

namespace sample {

void writeGameInventory(const SampleInstall& s) {
    ts2::Inventory inventory;
    inventory.listsVersion = 190;
    inventory.firstTokens.push_back(ts2::InventoryToken{0x5A3C0002, 1, 0, 0, 0, {1, 0}});
    ts2::dbpf::PackageImage image;
    image.put({ts2::ngbh::kGameWideInventoryType, 0xFFFFFFFF, 1, 0}, ts2::ngbh::writeInventory(inventory));
    writePackage(s.saveFolder / "Neighborhoods" / "NeighborhoodManager.package", image);
}

} // namespace sample
