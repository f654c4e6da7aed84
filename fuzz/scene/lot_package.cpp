// A lot package read into the lot model, built into a lot scene (which must never throw), then
// opened for wall editing and written back.
#include "content/build_catalog.hpp"
#include "content/lot_reader.hpp"
#include "content/wall_manager.hpp"
#include "formats/package.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/lot_scene.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <span>

namespace {

// An empty install: every asset look-up misses, as with a lot whose content isn't installed.
ts2::scene::Assets& emptyAssets() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / "orvane-fuzz-empty-install";
        std::filesystem::create_directories(path);
        return path;
    }();
    static ts2::scene::Assets assets(folder);
    return assets;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ts2;
    std::unique_ptr<content::Lot> read;
    try {
        dbpf::Package package(std::span(reinterpret_cast<const std::byte*>(data), size));
        read = std::make_unique<content::Lot>(content::readLot(package));
    } catch (const std::exception&) {
        return 0;
    }
    {
        scene::SceneBuilder builder(emptyAssets());
        (void)scene::lotscene::buildLotScene(builder, *read, "fuzz", true);
    }
    try {
        content::Lot& lot = *read;
        content::BuildCatalog catalog;
        catalog.wallStyles[1] = {};
        content::WallManager walls(lot.wallGraphs, lot.levelGrids, lot.wallLayerAsRead, lot.wallPatternMap,
                                   lot.worldBounds, catalog);
        walls.add(1, "a", "b", {1, 1, 2, 1, 0});
        walls.add(1, "a", "b", {2, 1, 2, 2, 0});
        walls.remove({1, 1, 2, 1, 0});
        walls.writeBack();
        lot.syncFromElements();
        (void)content::withoutBasementLevels(lot);
    } catch (const std::exception&) {}
    return 0;
}
