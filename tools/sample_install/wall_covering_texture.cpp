// The material and texture of the sample's stripes wall covering, under the name the wall drawing
// gives a wall covering's material ("wall_" and its id in hex), in one flat yellow, as its catalog
// picture shows it, so that a painted side stands out from the plain walls around it.

#include "models.hpp"
#include "sample_install.hpp"

#include <string>

namespace sample {

void writeWallCoveringTexture(const SampleInstall& s) {
    const std::string material = "wall_5a000001";
    ts2::dbpf::PackageImage image;
    image.put(modelKey(kMaterialType, material + "_txmt"),
              materialDefinition(material, "StandardMaterial",
                                 {{"stdMatBaseTextureEnabled", "true"}, {"stdMatBaseTextureName", material}}));
    putTexture(image, material, 16, 8, 1, {230, 200, 40, 255});
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "SampleWallCoveringTexture.package", image);
}

} // namespace sample
