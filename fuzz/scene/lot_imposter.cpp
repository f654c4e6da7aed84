// A lot package's imposter put into a painted terrain as the neighborhood build and the imposter
// baker put it: the first byte turns the lot and chooses whether the baker's pictures replace the
// package's textures; the rest is the package. Every mesh must name images of its terrain.
#include "formats/lot_description.hpp"
#include "scene/lot_imposters.hpp"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("orvane-fuzz-lot-imposter-" + std::to_string(::getpid()));
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    ts2::lotdesc::LotDescription lot;
    lot.lotNumber = 1;
    lot.x = 3;
    lot.y = 4;
    lot.width = 2 + (data[0] >> 4 & 3);
    lot.depth = 3;
    lot.creationOrientation = data[0] & 3;
    lot.orientation = data[0] >> 2 & 3;
    ts2::scene::ImposterPictures pictures;
    ts2::scene::Image page;
    page.width = page.height = 4;
    page.pixels.assign(64, 0x80);
    for (const char* name : {"terrain", "roofs", "walls_0", "slices_0", "terrainLmap"}) pictures[name] = page;
    const bool withPictures = (data[0] & 0x80) != 0;
    ts2::scene::PaintedTerrain terrain;
    std::vector<std::string> warnings;
    std::vector<ts2::scene::ImposterObject> objects;
    float highest = -1e30f;
    try {
        (void)ts2::scene::addLotImposter(terrain, path, lot, 0.25f, warnings, &highest,
                                         withPictures ? &pictures : nullptr, &objects);
    } catch (const std::exception&) {
        return 0;
    }
    const std::size_t images = terrain.imposterImages ? terrain.imposterImages->size() : 0;
    for (const auto& mesh : terrain.imposterPlacements) {
        if (mesh.texture >= images || (mesh.texture2 >= 0 && std::size_t(mesh.texture2) >= images)) __builtin_trap();
        if (mesh.vertices.size() % 7 != 0) __builtin_trap();
    }
    if (objects.size() > ts2::scene::kMostImposterObjects) __builtin_trap();
    return 0;
}
