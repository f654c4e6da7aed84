// A lot package read into the lot model, built into a lot scene (which must never throw) and lit
// as the game lights it, then opened for wall editing and written back.
#include "app/lot/lot_light.hpp"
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
#include <fstream>
#include <memory>
#include <span>
#include <unistd.h>

namespace {

// An empty install: every asset look-up misses, as with a lot whose content isn't installed.
ts2::scene::Assets& emptyAssets() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / "orvane-fuzz-empty-install";
        std::filesystem::create_directories(path);
        return path;
    }();
    static ts2::scene::Assets& assets = []() -> ts2::scene::Assets& {
        static ts2::scene::Assets made(folder);
        // One lighting state of its own, so that the lot is lit through every pass.
        auto& day = made.lighting.states["day"];
        day.lights["sun"] = {{0.3f, 0.4f, 1}, {1, 0.95f, 0.9f}, 1.2f};
        day.lights["sky"] = {{0, 0, 1}, {0.45f, 0.55f, 0.75f}, 0.5f};
        day.skylight = {0.2f, 0.3f, 0.5f};
        return made;
    }();
    return assets;
}

// The input as a lot package on disk: the lot light reads the package's own records.
const std::filesystem::path& packageFile() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("orvane-fuzz-lot-" + std::to_string(::getpid()) + ".package");
    return path;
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
        try {
            {
                std::ofstream out(packageFile(), std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
            }
            (void)app::lightLot(emptyAssets(), builder.scene, *read, packageFile(), "day", true);
        } catch (const std::exception&) {}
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
