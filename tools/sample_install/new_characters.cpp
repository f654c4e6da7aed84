// What a child of the sample couple needs for its own character file: the template character
// object that the couple's definitions name, the base faces of every age and the skeletons (in the
// base game's Sims3D folder), the person tree that makes the child through Make New Character, and
// the couple's character files with an installed packs record, their looks (of the parts that the
// Sims' bodies write), face shapes and face materials.

#include "sample_install.hpp"

#include "content/genetics_catalog.hpp"
#include "formats/behavior.hpp"
#include "formats/faceshape.hpp"
#include "formats/object_definition.hpp"
#include "formats/package_append.hpp"
#include "formats/property_set.hpp"
#include "sim/save/character_look.hpp"
#include "sim/save/newborn_save.hpp"

#include "../../tests/sim/face_assets_fixture.hpp"

namespace sample {

namespace {

// Make New Character, two-parent form, with the template from temps 0 and 1: temp 0 is also the
// number of children, so the template's GUID ends in 0x0001 and one child is made. Parents A and B
// are neighbor ids in params 0 and 1; the child's id is left in the stack object's object array 0.
ts2::bhav::Behavior haveBabyTree() {
    constexpr std::uint16_t T = ts2::bhav::kReturnTrue;
    constexpr std::uint16_t F = ts2::bhav::kReturnFalse;
    static_assert((kCharacterTemplateGuid & 0xFFFF) == 1);
    const auto assign = [](std::uint16_t temp, std::uint16_t value, std::uint16_t next) {
        return instruction(2, next, next,
                           {static_cast<std::uint8_t>(temp), 0, static_cast<std::uint8_t>(value),
                            static_cast<std::uint8_t>(value >> 8), 0, 5, 8, 7});
    };
    ts2::bhav::Behavior b;
    b.name = "Sim - Have Baby";
    b.format = 0x8009;
    b.argumentCount = 2;
    b.treeVersion = 0x8005;
    b.instructions = {assign(0, kCharacterTemplateGuid & 0xFFFF, 1), assign(1, kCharacterTemplateGuid >> 16, 2),
                      instruction(19, T, F, {0, 0, 0, 9, 1, 0, 9, 0, 0, 0x0F})};
    return b;
}

// A Sim's look records, face shape and face material as a made adult's file holds them. The material takes the
// name an adult's face of the first new file of a save would take, so that a newborn's file must
// pass it by.
void putCoupleLook(ts2::dbpf::PackageImage& image, std::uint32_t gender, const std::string& skin) {
    ts2::sim::MadeAgeData look;
    look.age = 8;
    look.gender = gender;
    look.ageIndex = 3;
    look.skinColor = skin;
    look.hairColor = "00000002-0000-0000-0000-000000000000";
    look.eyeColor = "32dee745-b6ce-419f-9e86-ae93802d2682";
    look.skeleton = ts2::test::facefixture::sharedKey(0xE519C933, "auSkel_cres");
    look.lists = coupleLookLists(gender == 2);
    ts2::sim::putMadeLook(image, look);
    ts2::sim::putFaceShape(image, ts2::faceshape::writeFaceShape(ts2::faceshape::FaceShape{}));
    const int female = gender == 1 ? 1 : 0;
    ts2::sim::NewFaceMaterialRequest material;
    material.name = ts2::sim::faceMaterialName(0x6F000006, 3, female);
    material.ageIndex = 3;
    material.female = female;
    material.skinColor = skin;
    material.hairColor = look.hairColor;
    material.eyeColor = look.eyeColor;
    material.firstOverlay = {"afface_eyes", 1, "afface_eyes_cmpm"};
    material.secondOverlay = {"afface_brows", 2, "afface_brows_cmpm"};
    material.textureOverlayFamilies = coupleFaceOverlayFamilies();
    const auto base = ts2::test::facefixture::faceMaterialBytes(gender == 1 ? "afface_base_txmt" : "amface_base_txmt");
    ts2::sim::putNamedResource(image, ts2::sim::kMaterialType, material.name + "_txmt",
                               ts2::sim::newFaceMaterial(base, 0xFFFFFFFF, material));
}

} // namespace

void writeNewCharacterContent(const SampleInstall& s) {
    // The template character object of the Sims born on the lot: its definition (with an empty
    // trailing name) and its name reference, in a group of its own.
    const std::uint32_t group = ts2::dbpf::instanceOfName("SampleCharacterTemplate");
    auto definition = sampleDefinition("SampleCharacterTemplate", kCharacterTemplateGuid, 2, 0); // a person
    definition.words[41] = 0x81;                                                                 // its catalog texts
    auto definitionBytes = objectDefinitionBytes(definition);
    definitionBytes.resize(ts2::objd::kMaxWords * 2 + 64 + 4, std::byte{0});
    std::vector<ts2::dbpf::PackageImage::Resource> templates(2);
    templates[0].key = {0x4F424A44, group, 0x80, 0};
    templates[0].bytes = std::move(definitionBytes);
    templates[1].key = {0x4E524546, group, 0x80, 0};
    templates[1].bytes = bytesOf("SampleCharacterTemplate");
    for (auto& r : templates) r.uncompressedSize = static_cast<std::uint32_t>(r.bytes.size());
    // The couple's tree that makes their child, beside the person template's own code.
    templates.push_back(resourceOf({0x42484156, ts2::dbpf::instanceOfName("SamplePersonTemplate"), kHaveBabyTree, 0},
                                   behaviorBytes(haveBabyTree())));
    ts2::dbpf::appendToPackage(s.install / "TSData" / "Res" / "Objects" / "objects.package", templates);

    const auto folder = s.saveFolder / "Neighborhoods" / "N001" / "Characters";
    const std::pair<const char*, std::uint32_t> couple[] = {{"N001_User00001.package", 2},
                                                            {"N001_User00002.package", 1}};
    for (const auto& [file, gender] : couple) {
        // The named material has an instance-high: the file is written again, with an index that
        // holds it, in the order of a made Sim's file: installed packs, look, face shape, faces.
        ts2::dbpf::PackageImage image(fileBytesOf(folder / file));
        image.put({0xEBFEE342, 1, 0, 0}, {std::byte{1}, std::byte{0}, std::byte{0}, std::byte{0}});
        putCoupleLook(image, gender, gender == 2 ? "sampletan" : "sampleolive");
        writePackage(folder / file, image);
    }
}

} // namespace sample
