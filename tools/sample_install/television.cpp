// The commercial screen's material that the game copies for every TV screen a station shows on.

#include "models.hpp"
#include "sample_install.hpp"

namespace sample {

void writeTelevision(const SampleInstall& s) {
    ts2::dbpf::PackageImage image;
    const std::string screen = "tvscreenanimations_screen_simscommercial";
    image.put(modelKey(kMaterialType, screen + "_txmt"),
              materialDefinition(screen, "StandardMaterial",
                                 {{"stdMatBaseTextureEnabled", "true"},
                                  {"stdMatBaseTextureName", screen},
                                  {"stdMatDiffCoef", "1,1,1"}}));
    putTexture(image, screen, 8, 8, 1, {20, 24, 30, 255}); // DXT5
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "Television.package", image);
}

} // namespace sample
