/*
 * Builds character packages in memory from template resources, a folder of generated face assets
 * and the parts of a look, then turns them into bytes, opens those bytes again and checks what
 * comes out. A newborn's package ends in a face set for each of seven ages, a made Sim's in one
 * set for its own age. Expected keys are derived from resource names, and they are compared in
 * data order, so both the naming and the writing order are pinned. The search for a free material
 * name, the error texts and the small text and number parsers are checked directly.
 */
#include "sim/save/newborn_save.hpp"

#include "../face_assets_fixture.hpp"
#include "app/lot/scene_character_assets.hpp"
#include "formats/binary_reader.hpp"
#include "formats/object_definition.hpp"
#include "formats/package.hpp"
#include "formats/property_set.hpp"
#include "formats/scenegraph_material.hpp"
#include "formats/scenegraph_mesh.hpp"
#include "formats/scenegraph_record.hpp"
#include "scene/assets.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace ts2::sim {
namespace {

namespace sgr = scenegraph;

// Returns the message of a std::runtime_error thrown by the call, or "" when nothing is thrown. An
// exception of another type isn't caught here and fails the test that ran it.
std::string errorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// The smallest definition that is accepted: 280 bytes and a trailing text length of zero, 284 in
// all. The two-byte words start at offset 64, so offset 64 + 82 is the low byte of word 41, which
// names the instance of the catalog texts.
std::vector<std::byte> templateDefinition() {
    std::vector<std::byte> bytes(280, std::byte{0});
    const std::string_view old = "template name";
    std::copy(old.begin(), old.end(), reinterpret_cast<char*>(bytes.data()));
    bytes[64 + 82] = std::byte{0x81};
    for (int i = 0; i < 4; ++i) bytes.push_back(std::byte{0});
    return bytes;
}

// Member order matters: characterAssets is made from *assets, and assets reads from the folder, so
// destruction in reverse order takes down the users before what they use.
struct Faces {
    test::TempFolder folder;
    std::unique_ptr<scene::Assets> assets;
    std::unique_ptr<app::SceneCharacterAssets> characterAssets;
    std::vector<TemplateResource> templates{{{kObjectDefinitionType, 0x7F000001, 0x80, 0}, templateDefinition()}};
    std::vector<std::byte> packs{std::byte{9}, std::byte{8}};
    NewCharacter character;

    explicit Faces(bool withModels = true) {
        // Without models the install still has an objects package, but an empty one. The assets
        // can then be opened while no face shape can be made from them, which the failure test
        // relies on.
        if (withModels) test::writeFaceInstall(folder.path() / "install");
        else
            test::writeBytes(folder.path() / "install" / "The Sims 2" / "TSData" / "Res" / "Objects" /
                                 "objects.package",
                             dbpf::PackageImage().toBytes());
        assets = std::make_unique<scene::Assets>(folder.path() / "install");
        characterAssets = std::make_unique<app::SceneCharacterAssets>(*assets, nullptr, nullptr);
        character.fileStem = "N001_User00001";
        character.firstName = "Tilly";
        character.guid = 0x12345678;
        character.templateGuid = 0x9ABCDEF0;
    }
};

// Both parents' shapes come from the fixture, and the two region entries cover both values of
// their flag. The material counter is the first one tried, so a test can mark its name as taken
// and see the search move on.
NewbornLookParts newbornLook() {
    NewbornLookParts look;
    look.gender = 1;
    look.skinColor = "00000002-0000-0000-0000-000000000000";
    look.hairColor = "00000003-0000-0000-0000-000000000000";
    look.eyeColor = "00000004-0000-0000-0000-000000000000";
    look.parentA = test::facefixture::firstParentShape();
    look.parentB = test::facefixture::secondParentShape();
    look.regionSources = {{"eyes", false}, {"mouth", true}};
    look.group = 0x7F001234;
    look.materialCounter = 0x6F000001;
    return look;
}

MadeLookParts madeLook(std::string age = "8") {
    MadeLookParts look;
    // The skin colour is written as 32 digits without hyphens on purpose: the age data of the
    // finished package must hold the hyphenated form.
    look.properties = {{"age", age}, {"gender", "2"}, {"skincolor", "00000002000000000000000000000000"}};
    look.group = 0x7F001235;
    look.materialCounter = 0x6F000005;
    return look;
}

// Key of a resource that belongs to the package itself: group 0xFFFFFFFF, with both instance
// halves derived from the name. A changed name therefore shows up as a different key.
dbpf::ResourceKey local(std::uint32_t type, const std::string& name) {
    const auto [instance, high] = dbpf::instancePairOfName(name);
    return {type, 0xFFFFFFFF, instance, high};
}

// The keys a face set of one age adds, in data order.
std::vector<dbpf::ResourceKey> faceSetKeys(int age, const std::string& material) {
    // Seven keys, and their order is part of the expectation, since callers compare whole vectors.
    // The material comes last, so in a run of sets it sits at index 6, 13, 20 and so on.
    return {local(0x7BA3838C, fmt::format("age{}_0_gmnd", age)),
            local(0xAC4F8687, fmt::format("age{}_0_gmdc", age)),
            local(0x7BA3838C, fmt::format("age{}_0LOD15_gmnd", age)),
            local(0xAC4F8687, fmt::format("age{}_0LOD15_gmdc", age)),
            local(0xFC6EB1F7, fmt::format("age{}_00_shpe", age)),
            local(0xE519C933, fmt::format("age{}_0_cres", age)),
            local(0x49596978, material + "_txmt")};
}

std::vector<std::byte> readKey(dbpf::Package& package, const dbpf::ResourceKey& key) {
    for (const auto& e : package.entries)
        if (e.key == key) return package.read(e);
    // A missing key is reported but doesn't stop the test; the caller goes on with empty bytes.
    ADD_FAILURE() << "no resource " << std::hex << key.type;
    return {};
}

std::vector<dbpf::ResourceKey> dataOrder(dbpf::Package& package) {
    std::vector<const dbpf::IndexEntry*> entries;
    for (const auto& e : package.entries) entries.push_back(&e);
    // The index need not list entries in the order their data lies in the file, so the offsets
    // decide. Pointers are sorted, which leaves package.entries as it was; they hold as long as
    // that vector isn't changed.
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->offset < b->offset; });
    std::vector<dbpf::ResourceKey> keys;
    for (const auto* e : entries)
        if (e->key.type != 0xE86B1EEF) keys.push_back(e->key); // the compression directory
    return keys;
}

// Every scenegraph resource reads back with its typed reader.
void readsBack(dbpf::Package& package) {
    for (const auto& e : package.entries) {
        const auto bytes = package.read(e);
        switch (e.key.type) {
        // Falls through on purpose: a mesh must pass its own reader and the general record reader
        // as well.
        case 0xAC4F8687: EXPECT_NO_THROW(sgr::readMesh(bytes)); [[fallthrough]];
        case 0x7BA3838C:
        case 0xFC6EB1F7:
        case 0xE519C933:
        case 0x49596978: EXPECT_NO_THROW(sgr::readRecord(bytes)) << std::hex << e.key.type; break;
        case 0xCCCEF852: EXPECT_NO_THROW(faceshape::readFaceShape(bytes)); break;
        case kObjectDefinitionType: EXPECT_NO_THROW(objd::readObjectDefinition(bytes)); break;
        default: break;
        }
    }
}

TEST(NewCharacterPackages, NewbornHasSevenFaceSetsInAgeOrder) {
    Faces faces;
    auto look = newbornLook();
    // The first counter's name is taken elsewhere in the folder: the baby's face moves on by one.
    look.usedMaterialNames.insert([] {
        // The set of used names holds 64-bit instances, high half on top, of the name with its
        // "_txmt" ending. Leaving out the ending would mark a different resource as taken.
        const auto key = local(0x49596978, faceMaterialName(0x6F000001, 5, 1) + "_txmt");
        return (std::uint64_t{key.instanceHigh} << 32) | key.instance;
    }());
    const auto image =
        newbornCharacterPackage(*faces.characterAssets, faces.templates, faces.character, faces.packs, look);
    const auto bytes = image.toBytes();
    // The package is opened on a span, which owns nothing, so the bytes stay in a named vector
    // beside it.
    dbpf::Package package{std::span<const std::byte>(bytes)};
    const auto order = dataOrder(package);
    ASSERT_GE(order.size(), 49u);
    // 49 is seven sets of seven keys.
    std::vector<dbpf::ResourceKey> tail(order.end() - 49, order.end());
    std::vector<dbpf::ResourceKey> expected;
    // The counter starts one past the look's own, whose name is taken, and goes up by one per set:
    // age 5 gets 0x6F000002, age 0 gets 0x6F000003, and age 4, the last, 0x6F000008.
    std::uint32_t counter = 0x6F000002;
    for (const int age : {5, 0, 1, 2, 7, 3, 4}) {
        const auto set = faceSetKeys(age, faceMaterialName(counter, age, 1));
        expected.insert(expected.end(), set.begin(), set.end());
        ++counter;
    }
    EXPECT_EQ(tail, expected);
    // The template's group 0x7F000001 is replaced by 0xFFFFFFFF while its instance 0x80 is kept.
    EXPECT_EQ(order.front(), (dbpf::ResourceKey{kObjectDefinitionType, 0xFFFFFFFF, 0x80, 0}));
    EXPECT_EQ(*(order.end() - 50), kFaceShapeKey);
    readsBack(package);
    // The elder's face is always grey haired; the others keep the newborn's hair tone.
    for (const auto& [age, index] : {std::pair{4, 48}, std::pair{3, 41}}) {
        const auto material = sgr::readMaterialDefinition(readKey(package, tail[index]));
        EXPECT_EQ(material.properties.at("cafHairTone"), age == 4 ? std::string(kElderHairTone) : look.hairColor);
    }
}

// The age property and the number in resource names are different scales: "8" gives 3, "64" gives
// 7 and "1" gives 0. Likewise gender "2" becomes 0 at the end of the material name.
TEST(NewCharacterPackages, MadeSimsOneFaceSetOfItsAge) {
    struct Case {
        std::string age;
        int names;
    };
    for (const auto& c : {Case{"8", 3}, Case{"64", 7}, Case{"1", 0}}) {
        Faces faces;
        const auto look = madeLook(c.age);
        const auto image =
            madeCharacterPackage(*faces.characterAssets, faces.templates, faces.character, faces.packs, look);
        const auto bytes = image.toBytes();
        dbpf::Package package{std::span<const std::byte>(bytes)};
        const auto order = dataOrder(package);
        const std::vector<dbpf::ResourceKey> tail(order.end() - 7, order.end());
        EXPECT_EQ(tail, faceSetKeys(c.names, faceMaterialName(0x6F000005, c.names, 0))) << c.age;
        readsBack(package);
        const auto ageData = propertyset::textMap(readKey(package, kAgeDataKey));
        EXPECT_EQ(ageData.at("skincolor"), "00000002-0000-0000-0000-000000000000");
    }
}

TEST(NewCharacterPackages, Failures) {
    Faces faces;
    Faces bare(false);
    auto noShape = madeLook();
    auto badAge = madeLook("32");
    auto badGender = madeLook();
    badGender.properties["gender"] = "0";
    auto overlay = madeLook();
    overlay.meshOverlays.push_back({{0x0C1FE246, 1, 2, 0}, "glasses", 8});
    // The returned callable keeps references to the fixture and the look. Both are locals of the
    // test, so they are still alive when errorOf runs it.
    const auto made = [&](Faces& f, const MadeLookParts& look) {
        return [&] { madeCharacterPackage(*f.characterAssets, f.templates, f.character, f.packs, look); };
    };
    EXPECT_EQ(errorOf(made(faces, badAge)), "made character file: an age that isn't known: 32");
    EXPECT_EQ(errorOf(made(faces, badGender)), "made character file: a gender that isn't known");
    EXPECT_EQ(errorOf(made(bare, noShape)), "made character file: its face shape can't be made");
    EXPECT_EQ(errorOf(made(faces, overlay)), "character file: a mesh overlay's part isn't in the catalog");
    EXPECT_EQ(errorOf([&] {
                  newbornCharacterPackage(*bare.characterAssets, bare.templates, bare.character, bare.packs,
                                          newbornLook());
              }),
              "newborn character file: its face shape can't be blended from its parents'");
}

// With the names of counters 0 to 0xFFFFF taken, a search from 0xFFFFE skips two and stops at
// 0x100000, leaving the counter there. From 0 it gives up before it gets that far, so the number
// of tries is bounded and running out is an error.
TEST(NewCharacterPackages, FaceMaterialNames) {
    EXPECT_EQ(faceMaterialName(0x6F00000A, 7, 1), "ss_customPart_0x6f00000a_7_1_cmpm");
    std::vector<std::uint64_t> taken;
    for (std::uint32_t c = 0; c < 0x100000; ++c) {
        const auto key = local(0x49596978, faceMaterialName(c, 3, 0) + "_txmt");
        taken.push_back((std::uint64_t{key.instanceHigh} << 32) | key.instance);
    }
    const MaterialNames used(std::move(taken));
    std::uint32_t counter = 0xFFFFE;
    EXPECT_EQ(freeFaceMaterialName(counter, 3, 0, used), faceMaterialName(0x100000, 3, 0));
    EXPECT_EQ(counter, 0x100000u);
    // Every name tried taken: no name is used twice.
    counter = 0;
    EXPECT_EQ(errorOf([&] { freeFaceMaterialName(counter, 3, 0, used); }), "no free face material name");
}

TEST(NewCharacterPackages, TextsAndNumbers) {
    // Exactly 32 hex digits are hyphenated and put in lower case. Text with 31 digits, with a
    // letter that isn't hex, or with hyphens already comes back untouched, its case included.
    const std::pair<std::string, std::string> guids[] = {
        {"0123456789ABCDEF0123456789abcdef", "01234567-89ab-cdef-0123-456789abcdef"},
        {"0123456789ABCDEF0123456789abcde", "0123456789ABCDEF0123456789abcde"},
        {"0123456789ABCDEF0123456789abcdeg", "0123456789ABCDEF0123456789abcdeg"},
        {"00000002-0000-0000-0000-000000000000", "00000002-0000-0000-0000-000000000000"},
    };
    for (const auto& [in, out] : guids) EXPECT_EQ(guidText(in), out);
    // The prefix picks the base: 0x for hex, a leading 0 for octal, so "010" is 8. Reading stops
    // at the first character that doesn't fit, and text without leading digits gives 0, as a
    // missing key does.
    const std::pair<std::string, std::uint32_t> numbers[] = {{"12", 12},    {"0x1F", 31}, {"0X10", 16}, {"010", 8},
                                                             {"7 days", 7}, {"x1", 0},    {"", 0}};
    for (const auto& [text, value] : numbers) EXPECT_EQ(propertyNumber({{"k", text}}, "k"), value) << text;
    EXPECT_EQ(propertyNumber({}, "k"), 0u);
}

} // namespace
} // namespace ts2::sim
