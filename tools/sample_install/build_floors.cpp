// The floor tool's coverings: lot 1's own oak and a marble, priced in a pattern package of the
// base game's Catalog/Patterns, with the marble's material beside the lot's coverings; and the
// platforms' wood, the covering floorPatterns.txt names for a deck's or foundation's top.

#include "models.hpp"
#include "sample_install.hpp"

#include "content/covering_catalog.hpp"
#include "formats/property_set.hpp"

namespace sample {

namespace {

namespace ps = ts2::propertyset;

constexpr std::uint32_t kFloorPatternGroup = 0x7F0000AF;

} // namespace

void writeFloorCoverings(const SampleInstall& s) {
    const struct {
        std::uint32_t guid;
        const char* file;
        const char* name;
        const char* description;
        std::uint32_t cost;
        const char* subsort;
    } floors[kPricedFloorCoverings] = {
        {0x5A0000F1, "floor_sample_oak", "Sample Oak", "Oak boards for a warm room.", 12, "wood"},
        {0x5A0000F2, "floor_sample_marble", "Sample Marble", "Marble for the grand hall.", 20, "stone"},
    };
    ts2::dbpf::PackageImage patterns;
    std::uint32_t instance = 1;
    for (const auto& f : floors) {
        ps::PropertySet set;
        // "material" names the covering's material, which a floor laid from the catalog is drawn with.
        set.entries = {textEntry("type", "floor"),
                       numberEntry(ps::kAnyUint32, "guid", f.guid),
                       textEntry("filename", f.file),
                       textEntry("material", f.file),
                       textEntry("name", f.name),
                       textEntry("description", f.description),
                       numberEntry(ps::kAnyUint32, "cost", f.cost),
                       textEntry("subsort", f.subsort)};
        patterns.put({ts2::content::kCoveringType, kFloorPatternGroup, instance++, 0}, ps::writeBinary(set));
    }
    writePackage(s.install / "TSData" / "Res" / "Catalog" / "Patterns" / "sample_floor_patterns.package", patterns);

    ts2::dbpf::PackageImage materials;
    const std::string marble = "floor_sample_marble";
    materials.put(modelKey(kMaterialType, marble + "_txmt"), materialDefinition(marble, "StandardMaterial",
                                                                                {{"stdMatBaseTextureEnabled", "true"},
                                                                                 {"stdMatBaseTextureName", marble},
                                                                                 {"stdMatDiffCoef", "1,1,1"}}));
    putTexture(materials, marble, 16, 8, 1, {232, 230, 224, 255});
    const std::string wood = "floor_wood";
    materials.put(modelKey(kMaterialType, wood + "_txmt"), materialDefinition(wood, "StandardMaterial",
                                                                              {{"stdMatBaseTextureEnabled", "true"},
                                                                               {"stdMatBaseTextureName", wood},
                                                                               {"stdMatDiffCoef", "1,1,1"}}));
    putTexture(materials, wood, 16, 8, 1, {150, 96, 52, 255});
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "FloorCoverings.package", materials);
}

} // namespace sample
