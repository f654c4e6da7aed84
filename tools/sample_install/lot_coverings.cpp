// What lot 1 is covered with: its wall and floor coverings' materials (the lot's covering name
// maps name them, and build mode's "wall_" / "floor_" material names find them, their diffuse
// coefficients the lot light's bounce colours) and the textures of its terrain paints.

#include "models.hpp"
#include "sample_install.hpp"

namespace sample {

void writeLotCoverings(const SampleInstall& s) {
    ts2::dbpf::PackageImage image;
    const struct {
        const char* material;
        std::array<std::uint8_t, 4> colour;
    } coverings[] = {{"wall_sample_plaster", {226, 214, 186, 255}},
                     {"wall_sample_brick", {158, 74, 52, 255}},
                     {"floor_sample_oak", {156, 108, 62, 255}}};
    for (const auto& c : coverings) {
        image.put(modelKey(kMaterialType, std::string(c.material) + "_txmt"),
                  materialDefinition(c.material, "StandardMaterial",
                                     {{"stdMatBaseTextureEnabled", "true"},
                                      {"stdMatBaseTextureName", c.material},
                                      {"stdMatDiffCoef", "1,1,1"}}));
        putTexture(image, c.material, 16, 8, 1, c.colour);
    }
    putTexture(image, "lttx-grass", 16, 8, 1, {84, 128, 60, 255});
    putTexture(image, "lttx-gravel", 16, 8, 1, {150, 144, 132, 255});
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "LotCoverings.package", image);
}

} // namespace sample
