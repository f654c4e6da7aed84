// The wall masks of lot 1's door: the two mask materials named after the door model, the wall
// tile and the side they cut, the doorway picture they share, and the name map through which the
// lot scene finds them. Standing beside the room's west wall, the door cuts the wall half a tile
// along its own -x side, where its leaf stands and the placement rules want its wall: the side of
// its own tile that faces east and the side of the tile west of it that faces west.

#include "sample_install.hpp"

#include "models.hpp"

#include "formats/dxt5.hpp"

#include <array>
#include <bit>
#include <string>
#include <vector>

namespace sample {

namespace {

namespace sg = ts2::scenegraph;

constexpr std::uint32_t kMaskSide = 32;
constexpr const char* kMaskTexture = "sampledoor_wallmask";

// The doorway: clear (alpha 0) over the middle half of the width from the floor to three quarters
// of the height, opaque elsewhere. Rows run from the top.
std::vector<std::uint8_t> doorwayPixels(std::uint32_t side) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(std::size_t(side) * side * 4);
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            const bool open = 4 * x >= side && 4 * x < 3 * side && 4 * y >= side;
            const std::uint8_t alpha = open ? 0 : 255;
            rgba.insert(rgba.end(), {255, 255, 255, alpha});
        }
    return rgba;
}

void putDoorwayTexture(ts2::dbpf::PackageImage& image) {
    sg::ImageData texture;
    texture.version = 9;
    texture.name = std::string(kMaskTexture) + "_txtr";
    texture.width = texture.height = kMaskSide;
    texture.format = 8; // DXT5, keeping the alpha
    texture.trailingValue = std::bit_cast<std::uint32_t>(1.0f);
    std::vector<sg::TextureLevel> levels;
    for (std::uint32_t s = 1; s <= kMaskSide; s *= 2) {
        const auto rgba = doorwayPixels(s);
        sg::TextureLevel level;
        level.bytes = ts2::scenegraph::compressDxt5(std::span<const std::uint8_t>(rgba), s, s);
        levels.push_back(std::move(level));
    }
    texture.textures.assign(1, levels);
    texture.levels = levels;
    image.put(modelKey(kTextureType, texture.name), imageDataBytes(texture));
}

} // namespace

void writeDoorWallMasks(const SampleInstall& s) {
    ts2::dbpf::PackageImage image;
    putDoorwayTexture(image);
    // "<model>_<x>_<y>_<level>_<side>_wallmask": the tile offset from the door's own tile (east and
    // south positive), the level above its own, and the way the cut side faces.
    std::vector<sg::NameMapEntry> names;
    for (const char* mask : {"sampledoor_0_0_0_e_wallmask", "sampledoor_1w_0_0_w_wallmask"}) {
        const auto key = modelKey(kMaterialType, std::string(mask) + "_txmt");
        image.put(key,
                  materialDefinition(mask, "StandardMaterial",
                                     {{"stdMatBaseTextureEnabled", "true"}, {"stdMatBaseTextureName", kMaskTexture}}));
        names.push_back({key.group, key.instance, std::string(mask) + "_txmt"});
    }
    image.put({sg::kNameMapType, kMaterialType, kMaterialType, 0}, nameMapBytes(names));
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "SampleDoorMasks.package", image);
}

} // namespace sample
