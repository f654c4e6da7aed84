// A lot package read into the lot model, then opened for wall editing and written back.
#include "content/build_catalog.hpp"
#include "content/lot_reader.hpp"
#include "content/wall_manager.hpp"
#include "formats/package.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ts2;
    // The handler takes every std::exception, so logic errors such as std::out_of_range also end
    // the input quietly, not just runtime errors.
    try {
        dbpf::Package package(std::span(reinterpret_cast<const std::byte*>(data), size));
        content::Lot lot = content::readLot(package);
        content::BuildCatalog catalog;
        // Indexing creates style 1 with default contents, the one entry this catalog is given.
        catalog.wallStyles[1] = {};
        content::WallManager walls(lot.wallGraphs, lot.levelGrids, lot.wallLayerAsRead, lot.wallPatternMap,
                                   lot.worldBounds, catalog);
        walls.add(1, "a", "b", {1, 1, 2, 1, 0});
        walls.add(1, "a", "b", {2, 1, 2, 2, 0});
        // Names the same five numbers as the first add, so the write-back follows both an addition
        // that stays and one that is taken away again.
        walls.remove({1, 1, 2, 1, 0});
        walls.writeBack();
        lot.syncFromElements();
        (void)content::withoutBasementLevels(lot);
    } catch (const std::exception&) {
    }
    return 0;
}
