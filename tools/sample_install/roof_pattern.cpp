// The roof pattern the sample lots' roofs name (0x201): its catalog property set in the base
// game's Catalog/Patterns and its four flat-coloured textures, top, underside, edges and trim.

#include "models.hpp"
#include "sample_install.hpp"

namespace sample {

namespace {

constexpr std::uint32_t kRoofSetType = 0xACA8EA06;
constexpr std::uint32_t kSampleRoofPattern = 0x00000201;

} // namespace

void writeRoofPattern(const SampleInstall& s) {
    namespace ps = ts2::propertyset;
    ts2::dbpf::PackageImage textures;
    const struct {
        const char* key;
        const char* texture;
        std::array<std::uint8_t, 4> colour;
    } parts[] = {{"texturetop", "sampleroof_top", {168, 48, 40, 255}},
                 {"textureunder", "sampleroof_under", {230, 224, 210, 255}},
                 {"textureedges", "sampleroof_edges", {120, 36, 30, 255}},
                 {"texturetrim", "sampleroof_trim", {245, 245, 240, 255}}};
    ps::PropertySet roof;
    roof.entries = {numberEntry(ps::kAnyUint32, "guid", kSampleRoofPattern),
                    numberEntry(ps::kAnyUint32, "showincatalog", 0)};
    for (const auto& p : parts) {
        roof.entries.push_back(textEntry(p.key, p.texture));
        putTexture(textures, p.texture, 16, 8, 1, p.colour);
    }
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "SampleRoofs.package", textures);
    ts2::dbpf::PackageImage patterns;
    patterns.put({kRoofSetType, 0x7F0000A1, 1, 0}, ps::writeBinary(roof));
    writePackage(s.install / "TSData" / "Res" / "Catalog" / "Patterns" / "sampleroofs.package", patterns);
}

} // namespace sample
