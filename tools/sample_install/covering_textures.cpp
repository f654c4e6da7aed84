// The material and texture of the sample's floor tiles, under the name build mode gives a
// covering's material ("floor_" and its id in hex): the build-mode thumbnails keep no picture of
// the tiles, so the game draws its catalog picture from this texture.

#include "models.hpp"
#include "sample_install.hpp"

#include <string>

namespace sample {

void writeCoveringTextures(const SampleInstall& s) {
    const std::string material = "floor_5a000002";
    ts2::dbpf::PackageImage image;
    image.put(modelKey(kMaterialType, material + "_txmt"),
              materialDefinition(material, "StandardMaterial",
                                 {{"stdMatBaseTextureEnabled", "true"}, {"stdMatBaseTextureName", material}}));
    putTexture(image, material, 16, 8, 1, {60, 150, 170, 255});
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "SampleCoveringTextures.package", image);
}

} // namespace sample
