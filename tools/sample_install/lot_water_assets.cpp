// What the lots' water is drawn with: the outdoor reflection cube and the two moving bump maps of
// pond water, and the pools' body bump map and tiled caustics.

#include "models.hpp"
#include "sample_install.hpp"

namespace sample {

void writeLotWaterAssets(const SampleInstall& s) {
    ts2::dbpf::PackageImage image;
    putTexture(image, "reflectionoutdoorwater-envcube", 16, 8, 6, {96, 140, 190, 255});
    for (const char* bump : {"water-1-bump", "water-2-bump", "poolShape-body-bump"})
        putTexture(image, bump, 16, 6, 1, {});
    putTexture(image, "causticsTiled", 16, 8, 1, {220, 240, 255, 255});
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "LotWater.package", image);
}

} // namespace sample
