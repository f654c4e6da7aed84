// Arbitrary bytes as the install's only skin package (and bin package): the outfit catalog, the
// baby catalog and the catalog bins read from it, and every part of it read as a look's part and
// queried, must come out as entries, notes or warnings, never a crash.
#include "scene/assets.hpp"
#include "scene/baby_bodies.hpp"
#include "scene/catalog_bins.hpp"
#include "scene/made_sim_look.hpp"
#include "scene/outfit_catalog.hpp"
#include "scene/outfit_properties.hpp"
#include "scene/sim_materials.hpp"
#include "scene/sims.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::filesystem::path install() {
    static const std::filesystem::path root = [] {
        const auto r = std::filesystem::temp_directory_path() / ("orvane-fuzz-skins-" + std::to_string(::getpid()));
        const auto res = r / "The Sims 2" / "TSData" / "Res";
        std::filesystem::create_directories(res / "Objects");
        std::filesystem::create_directories(res / "Catalog" / "Skins");
        // An empty package: header only.
        std::string header(96, '\0');
        header.replace(0, 4, "DBPF");
        header[4] = 1;
        header[8] = 1;
        header[32] = 7;
        header[60] = 2;
        std::ofstream(res / "Objects" / "objects.package", std::ios::binary) << header;
        return r;
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto root = install();
    const auto skins = root / "The Sims 2" / "TSData" / "Res" / "Catalog" / "Skins" / "Skins.package";
    {
        std::ofstream out(skins, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto catalog = ts2::scene::loadOutfitCatalog({skins}, {1});
    const auto babies = ts2::scene::loadBabyCatalog({skins});
    const auto bins = ts2::scene::loadCatalogBins({skins});
    for (const std::uint32_t type : {16u, 128u, 1280u}) (void)ts2::scene::binnedParts(bins, catalog, type);
    ts2::scene::BabyRequest baby;
    baby.gender = 1;
    baby.skinTone = "00000002-0000-0000-0000-000000000000";
    (void)ts2::scene::babyParts(babies, baby);
    (void)ts2::scene::hairToneOverlayFamily(babies, baby);
    std::uint32_t state = 1;
    (void)ts2::scene::madeSimLook({8, 2, 0}, {}, catalog, state);
    try {
        ts2::scene::Assets assets(root);
        std::size_t read = 0;
        for (const auto& part : catalog.parts) {
            if (++read > 16) break;
            std::vector<std::string> notes;
            try {
                (void)ts2::scene::partFromPropertySet(assets, part.key, part.parts, notes, 0);
            } catch (const std::exception&) {
                // A damaged set, list, model or material ends the part.
            }
            (void)ts2::scene::partFaceMaterial(assets, part.key);
            (void)ts2::scene::overlayMaterial(assets, part.key, part.properties);
        }
        (void)ts2::scene::defaultSkin(assets, catalog, 8, 1, 1);
        (void)ts2::scene::babyBody(assets, babies, baby);
        ts2::scene::OutfitProperties outfits(assets);
        (void)outfits.outfitProperty(0x7F000001u, 1, 3);
    } catch (const std::exception&) {
        // The reads of the install's other packages fail as a whole.
    }
    return 0;
}
