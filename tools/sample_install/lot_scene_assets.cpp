// What the lot scene draws with besides the lot's own coverings: flat-coloured wall tops, floor
// edges and build grids, the day and night sky cubes, and a products' road materials text.

#include "models.hpp"
#include "sample_install.hpp"

namespace sample {

namespace {

constexpr std::uint32_t kMaterialScriptType = 0xCD7FE87A;

} // namespace

void writeLotSceneAssets(const SampleInstall& s) {
    ts2::dbpf::PackageImage image;
    putTexture(image, "wall-top", 16, 8, 1, {200, 200, 200, 255});
    putTexture(image, "floor-edge", 16, 8, 1, {150, 110, 70, 255});
    putTexture(image, "floor-grid", 16, 8, 1, {255, 255, 255, 160});
    putTexture(image, "floor-grid-active", 16, 8, 1, {255, 255, 120, 200});
    putTexture(image, "skymap-generic-day-highres-envcube", 16, 8, 6, {120, 170, 235, 255});
    // The lot light's sky for the night and the morning.
    putTexture(image, "skymap-generic-night-envcube", 16, 8, 6, {20, 24, 52, 255});
    putTexture(image, "sample_road", 16, 8, 1, {70, 70, 75, 255});
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "LotScene.package", image);

    ts2::dbpf::PackageImage materials;
    materials.put({kMaterialScriptType, 0, 1, 0},
                  bytesOf("create LotSkirtRoadMaterialInstance(road_straight sample_road)\r\n"
                          "create NHoodRoadMaterial(road_straight sample_road)\r\n"
                          "create NHoodRoadMaterial(neighborhood-roads-temperate-00000001 nhood-road)\r\n"));
    writePackage(s.install / "TSData" / "Res" / "Materials" / "Materials.package", materials);
}

} // namespace sample
