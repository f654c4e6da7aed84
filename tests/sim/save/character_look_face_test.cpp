/*
 * Runs updateCharacterFace on character files built in memory and reads the result back as a
 * package, so the checks see what would be stored. The main path is fixture bytes, then update,
 * then contents(), then the material and shape readers; errorOf() turns a thrown error into text
 * for the failure table. The rest covers the names collected from a folder, the key and number
 * helpers, and the ordered set that holds taken names. The fuzz target's source is pulled in
 * halfway down, because the mutation test after it calls that entry point under a changed name.
 */
#include "sim/save/character_look.hpp"

#include "../character_file_fixture.hpp"
#include "formats/package.hpp"
#include "formats/scenegraph_material.hpp"
#include "formats/scenegraph_record_fixtures.hpp"
#include "formats/scenegraph_shape.hpp"
#include "platform/lowercase.hpp"
#include "sim/save/newborn_save.hpp"
#include "support/temp_folder.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace ts2::sim {
namespace {

namespace sgr = scenegraph;
using namespace ts2::test::sg;
using dbpf::ResourceKey;

using namespace ts2::test::characterfile;

// Reads the resources of a package into a map, so callers walk them in key order and the order in
// the file is lost. Entries of type 0xE86B1EEF, the compression directory, are skipped because
// they aren't character data and would upset the exact key comparison.
std::map<ResourceKey, std::vector<std::byte>> contents(const std::vector<std::byte>& file) {
    dbpf::Package package{std::span<const std::byte>(file)};
    std::map<ResourceKey, std::vector<std::byte>> out;
    for (const auto& e : package.entries)
        if (e.key.type != 0xE86B1EEF) out[e.key] = package.read(e);
    return out;
}

// The number 0x10 is passed in as the starting point while its name is already in the used set, so
// the update has to move on to 0x11.
TEST(CharacterFace, NewMaterialNameAndPruning) {
    const FaceComposition composition{"ss_base", {{"t1", "m1"}}, {"eyes"}};
    const std::string first = "ss_customPart_0x10_3_1_cmpm";
    // A taken name is one 64-bit value with instance-high in the upper half and the instance in
    // the lower: high 2 and instance 5 give 0x0000000200000005. The cast comes before the shift
    // because shifting a 32-bit value by 32 is undefined.
    const MaterialNames used{(std::uint64_t(key(0x49596978, first + "_txmt").instanceHigh) << 32) |
                             key(0x49596978, first + "_txmt").instance};
    const auto update = updateCharacterFace(CharacterFile().bytes(), composition, 0x10, used);
    const std::string name = "ss_customPart_0x11_3_1_cmpm";
    const ResourceKey newKey = key(0x49596978, name + "_txmt");
    EXPECT_EQ(update.takenMaterial, (std::uint64_t(newKey.instanceHigh) << 32) | newKey.instance);

    const auto out = contents(update.bytes);
    std::vector<ResourceKey> keys;
    for (const auto& [k, b] : out) keys.push_back(k);
    // The whole key list is compared, so a resource left behind fails the test just as a missing
    // one does. The new material stands here under its 0x11 name.
    std::vector<ResourceKey> expected{kObjd,
                                      kAgeDataKey,
                                      facePartKey(1),
                                      facePartKey(2),
                                      referenceListKey(1),
                                      kModel1,
                                      kShape1,
                                      newKey,
                                      key(0x1C4A276C, "skin_tex_txtr")};
    // The found keys come out of a map and are already sorted, so the expected ones need the same
    // order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);

    // The texture name is put together from the composition: "ss_base" and the "m1" of its pair
    // give "_ss_base_m1-diffuse".
    const auto materialOut = sgr::readMaterialDefinition(out.at(newKey));
    EXPECT_EQ(materialOut.properties.at("compositeBaseTextureName"), "_ss_base_m1-diffuse");
    // The shape refers to the material by its lowercased name and without the "_txmt" ending that
    // the resource key is made from.
    const auto shape = sgr::readShape(out.at(kShape1));
    ASSERT_EQ(shape.parts.size(), 1u);
    EXPECT_EQ(shape.parts[0].material, lowercase(name));
}

// The used set is empty here, so the clash can be found only in the file's own resources: number 5
// is taken there, and 6 is the next one tried.
TEST(CharacterFace, NameHeldByTheFileItselfIsPassedOver) {
    CharacterFile file;
    file.add(key(0x49596978, "ss_customPart_0x5_3_1_cmpm_txmt"), material("x", {}));
    const auto update = updateCharacterFace(file.bytes(), {}, 5, {});
    const ResourceKey newKey = key(0x49596978, "ss_customPart_0x6_3_1_cmpm_txmt");
    EXPECT_TRUE(contents(update.bytes).contains(newKey));
}

// Gives the message of a thrown std::exception, or an empty text if run ends normally. A failure
// case that wrongly succeeds therefore shows up as a mismatch with its expected message.
std::string errorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(CharacterFace, Failures) {
    // Works on a fresh fixture each time, so the broken files don't affect one another.
    const auto without = [](const ResourceKey& k) {
        CharacterFile f;
        std::erase_if(f.resources, [&](const auto& r) { return r.first == k; });
        return f;
    };
    CharacterFile gap = without(facePartKey(2));
    gap.add(facePartKey(3), facePart(8));
    // Takes out just the first resource with this key. The add above makes sure there is one,
    // since erasing the end iterator would be undefined.
    gap.resources.erase(std::find_if(gap.resources.begin(), gap.resources.end(),
                                     [](const auto& r) { return r.first == facePartKey(3); }));
    CharacterFile twice = without(facePartKey(2));
    // Instance 1 again, told apart by instance-high 1: a second part with the same number doesn't
    // count as part 2.
    twice.add({0xEBCF3E27, 0xFFFFFFFF, 1, 1}, facePart(8));
    CharacterFile unknown;
    unknown.add({0xFC700D40, 0xFFFFFFFF, 1, 0}, {std::byte{0}});
    CharacterFile noAge = without(kAgeDataKey);
    CharacterFile otherAge;
    // Overwrites the second resource by position, so this case relies on the fixture placing the
    // age data there. The new age data says age 2, for which the file has no face part.
    otherAge.resources[1].second = propertyset::writeBinary(ageDataEntries(0, 2, 1, 1, "", "", "", 0));
    CharacterFile capitalFace;
    for (auto& [k, b] : capitalFace.resources)
        if (k == kShape1) {
            // The shape is decoded, changed and encoded again so that the file stays readable and
            // the update gets as far as looking for the face. "Face" with a capital isn't accepted
            // as the face part.
            auto record = sgr::readRecord(b);
            std::get<sgr::ShapeBlock>(record.blocks[0]).parts[0].name = "Face";
            b = sgr::writeRecord(record);
        }
    // The rows point at the files above instead of copying them, so those must live until the loop
    // is done.
    const std::pair<const CharacterFile*, std::string> cases[] = {
        {&gap, "the character file's face parts of the Sim's age aren't its first ones"},
        {&twice, "the character file's face parts of the Sim's age aren't its first ones"},
        {&unknown, "the character file holds records whose rebuild is not known yet"},
        {&noAge, "the character file has no age data"},
        {&otherAge, "the character file has no face part of the Sim's age"},
        {&capitalFace, "the character file's face has no face material"},
    };
    for (const auto& [file, error] : cases)
        EXPECT_EQ(errorOf([&] { updateCharacterFace(file->bytes(), {}, 1, {}); }), error);
}

// The result holds the two material names of the first file. Name 99, stored under the upper-case
// extension, isn't expected in it, and ten zero bytes that form no package must not stop the scan.
// A folder that doesn't exist gives an empty set instead of an error.
TEST(CharacterFace, UsedMaterialsOfAFolder) {
    test::TempFolder folder;
    test::writeFile(folder.path() / "N001_User00001.package", CharacterFile().bytes());
    dbpf::PackageImage upper;
    upper.put({0x49596978, 0xFFFFFFFF, 99, 0}, {std::byte{1}});
    test::writeFile(folder.path() / "N001_User00002.PACKAGE", upper.toBytes());
    test::writeFile(folder.path() / "broken.package", std::vector<std::byte>(10, std::byte{0}));
    const auto used = usedFaceMaterials(folder.path());
    const auto a = key(0x49596978, "facemat_txmt"), b = key(0x49596978, "eldermat_txmt");
    EXPECT_EQ(used, (MaterialNames{(std::uint64_t(a.instanceHigh) << 32) | a.instance,
                                   (std::uint64_t(b.instanceHigh) << 32) | b.instance}));
    EXPECT_TRUE(usedFaceMaterials(folder.path() / "missing").empty());
}

// The group prefix is dropped only when it starts with '#'; without that sign it counts as part of
// the name. Numbers are read from the leading digits, so "12x" gives 12, "-1" wraps round to
// 0xFFFFFFFF, and an absent property gives 0.
TEST(CharacterFace, LocalKeysIgnoreTheGroupPrefix) {
    EXPECT_EQ(localKeyOfName(0x49596978, "#0x1c0532fa!abc_txmt"), localKeyOfName(0x49596978, "abc_txmt"));
    EXPECT_NE(localKeyOfName(0x49596978, "0x1c0532fa!abc_txmt"), localKeyOfName(0x49596978, "abc_txmt"));
    sgr::MaterialDefinition m;
    m.properties = {{"paramAge", "12x"}, {"paramGender", "-1"}};
    EXPECT_EQ(materialPropertyNumber(m, "paramAge"), 12u);
    EXPECT_EQ(materialPropertyNumber(m, "paramGender"), 0xFFFFFFFFu);
    EXPECT_EQ(materialPropertyNumber(m, "missing"), 0u);
}

} // namespace
} // namespace ts2::sim

#define LLVMFuzzerTestOneInput faceUpdateFuzzInput // one fuzz entry point per test program
#include "../../../fuzz/sim/save/character_face_update.cpp"
#undef LLVMFuzzerTestOneInput

namespace ts2::sim {
namespace {

// The fuzz target's body over byte-mutated copies of a character file.
TEST(CharacterFace, MutatedFilesEndInErrorsOnly) {
    const auto good = CharacterFile().bytes();
    // A fixed start value, so that the same mutations come up in every run.
    std::uint32_t state = 4321;
    for (int round = 0; round < 3000; ++round) {
        auto bytes = good;
        // One to four changes by round: round 0 makes one, round 3 makes four. Two of them may hit
        // the same byte.
        for (int f = 0; f < 1 + round % 4; ++f) {
            const auto at = randomRollBelow(state, static_cast<std::uint32_t>(bytes.size()));
            bytes[at] = static_cast<std::byte>(randomRollBelow(state, 256));
        }
        // Every fortieth round also cuts the file short, to cover sizes and offsets that point
        // past the end.
        if (round % 40 == 0) bytes.resize(randomRollBelow(state, static_cast<std::uint32_t>(bytes.size())));
        faceUpdateFuzzInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    // Nothing is compared: the test passes if no round crashes or lets an exception out.
    SUCCEED();
}

} // namespace
} // namespace ts2::sim

namespace ts2::sim {
namespace {

// The names come out ordered and each once whatever bytes differ between them.
TEST(MaterialNames, OrderedAndUnique) {
    std::vector<std::uint64_t> values;
    std::uint64_t x = 12345;
    for (int i = 0; i < 3000; ++i) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        // Three kinds of value, so that some differ only in a few bytes. For x =
        // 0x1122334455667788 they are x itself, 0x667700 (bits 8 to 23) and 0x0011223300000000
        // (bits 32 to 55).
        values.push_back(i % 3 == 0 ? x : i % 3 == 1 ? (x & 0xFFFF00) : (x >> 40) << 32);
    }
    // Plants one certain duplicate, whatever the generator gave.
    values.push_back(values[7]);
    // Built before the sort below, so the set gets the values unordered and with the duplicate
    // still in them.
    MaterialNames names(values);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    EXPECT_TRUE(std::equal(names.begin(), names.end(), values.begin(), values.end()));
    EXPECT_TRUE(names.contains(values[5]));
    // insert tells whether the name was new, and the size check at the end shows that this refused
    // one added nothing.
    EXPECT_FALSE(names.insert(values[5]));
    EXPECT_TRUE(names.insert(3));
    EXPECT_TRUE(names.contains(3));
    EXPECT_EQ(names.size(), values.size() + 1);
}

} // namespace
} // namespace ts2::sim
