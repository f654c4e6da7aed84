// What a child of the sample couple needs for its own character file: the base faces of every age
// and the skeletons (in the base game's Sims3D folder), a baby outfit in the skin catalog, and the
// couple's character files with an installed packs record and a face shape each.

#include "sample_install.hpp"

#include "formats/faceshape.hpp"
#include "formats/object_definition.hpp"
#include "formats/package_append.hpp"
#include "formats/property_set.hpp"

#include "../../tests/sim/face_assets_fixture.hpp"

namespace sample {

namespace {

ts2::propertyset::PropertySet babyPart(std::uint32_t parts) {
    ts2::propertyset::PropertySet set;
    set.entries = {numberEntry(ts2::propertyset::kAnyUint32, "age", 0x20),
                   numberEntry(ts2::propertyset::kAnyUint32, "gender", 3),
                   numberEntry(ts2::propertyset::kAnyUint32, "parts", parts),
                   textEntry("skintone", "00000000-0000-0000-0000-000000000000")};
    return set;
}

} // namespace

void writeNewCharacterContent(const SampleInstall& s) {
    // The template character object of the Sims born on the lot: its definition (with an empty
    // trailing name) and its name reference, in a group of its own.
    const std::uint32_t group = ts2::dbpf::instanceOfName("SampleCharacterTemplate");
    ts2::objd::ObjectDefinition definition;
    definition.name = "SampleCharacterTemplate";
    definition.words.assign(ts2::objd::kMaxWords, 0);
    definition.words[9] = 2; // a person
    definition.words[14] = static_cast<std::uint16_t>(kCharacterTemplateGuid & 0xFFFF);
    definition.words[15] = static_cast<std::uint16_t>(kCharacterTemplateGuid >> 16);
    definition.words[41] = 0x81; // its catalog texts
    auto definitionBytes = objectDefinitionBytes(definition);
    definitionBytes.resize(ts2::objd::kMaxWords * 2 + 64 + 4, std::byte{0});
    std::vector<ts2::dbpf::PackageImage::Resource> templates(2);
    templates[0].key = {0x4F424A44, group, 0x80, 0};
    templates[0].bytes = std::move(definitionBytes);
    templates[1].key = {0x4E524546, group, 0x80, 0};
    templates[1].bytes = bytesOf("SampleCharacterTemplate");
    for (auto& r : templates) r.uncompressedSize = static_cast<std::uint32_t>(r.bytes.size());
    ts2::dbpf::appendToPackage(s.install / "TSData" / "Res" / "Objects" / "objects.package", templates);

    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "SimFaces.package", ts2::test::faceModels(12));

    ts2::dbpf::PackageImage skins;
    std::uint32_t instance = 0x5B0;
    for (const std::uint32_t parts : {0xBu, 1u, 2u, 8u})
        skins.put({0xEBCF3E27, 0x1C0532FA, instance++, 0}, ts2::propertyset::writeBinary(babyPart(parts)));
    ts2::propertyset::PropertySet brows;
    brows.entries = {numberEntry(ts2::propertyset::kAnyUint32, "age", 0x20), textEntry("family", "sample-baby-brows")};
    skins.put({0x2C1FD8A1, 0x1C0532FA, instance, 0}, ts2::propertyset::writeBinary(brows));
    writePackage(s.install / "TSData" / "Res" / "Catalog" / "Skins" / "Skins.package", skins);

    const auto folder = s.saveFolder / "Neighborhoods" / "N001" / "Characters";
    for (const char* file : {"N001_User00001.package", "N001_User00002.package"}) {
        ts2::faceshape::FaceShape shape;
        std::vector<ts2::dbpf::PackageImage::Resource> resources(2);
        resources[0].key = {0xEBFEE342, 1, 0, 0};
        resources[0].bytes = {std::byte{1}, std::byte{0}, std::byte{0}, std::byte{0}};
        resources[1].key = {0xCCCEF852, 0xFFFFFFFF, 1, 0};
        resources[1].bytes = ts2::faceshape::writeFaceShape(shape);
        for (auto& r : resources) r.uncompressedSize = static_cast<std::uint32_t>(r.bytes.size());
        ts2::dbpf::appendToPackage(folder / file, resources);
    }
}

} // namespace sample
